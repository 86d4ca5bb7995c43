/*
 * Decides from stored settings text and version strings alone when to ask for an update and
 * whether to announce the one found.
 */
#include "updates/Schedule.h"

namespace mlx::updates
{
bool automaticCheckDue (const juce::String& autoUpdateCheck, const juce::String& lastUpdateCheck,
                        juce::int64 nowMs)
{
    if (autoUpdateCheck == "0")
        return false;

    // At most 15 digits: no overflow, and far beyond any real time.
    const auto text = lastUpdateCheck.trim();
    if (text.isEmpty() || text.length() > 15 || ! text.containsOnly ("0123456789"))
        return true;

    const auto last = text.getLargeIntValue();
    // A time ahead of the clock, as after it was set back, would otherwise hold off checks until
    // the clock caught up.
    if (last <= 0 || last > nowMs)
        return true;
    return nowMs - last >= checkIntervalMs;
}

bool worthAnnouncing (const Release& release, const juce::String& skipped, const juce::String& own)
{
    // Compared by number, so skipping "1.2" also skips "1.2.0".
    return release.version.isNotEmpty() && compareVersions (release.version, own) > 0
           && (skipped.isEmpty() || compareVersions (release.version, skipped) != 0);
}
} // namespace mlx::updates
