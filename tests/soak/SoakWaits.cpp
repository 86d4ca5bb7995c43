/*
 * Folds each answered probe into running totals, returns complaint text for a wait past the limit,
 * and words those totals for the end of a run.
 */
#include "soak/SoakWaits.h"

namespace soak
{
namespace
{
juce::String seconds (int ms)
{
    // Dividing by 1000.0 keeps the fraction: 1234 ms becomes "1.23 s".
    return juce::String (ms / 1000.0, 2) + " s";
}
} // namespace

juce::String AnswerWaits::add (const Answer& answer)
{
    // The totals change before the limit check, so a failing probe still counts in summary().
    ++count;
    again += answer.offersAgain;
    probesAgain += answer.offersAgain > 0 ? 1 : 0;
    longest = juce::jmax (longest, answer.waitedMs);
    if (answer.waitedMs <= longestAllowedMs)
        return {};
    return "the app answered only " + describe (answer) + ", more than " + juce::String (longestAllowedMs / 1000) + " s";
}

juce::String AnswerWaits::describe (const Answer& answer)
{
    const auto again = answer.offersAgain == 1 ? juce::String ("once") : juce::String (answer.offersAgain) + " times";
    return "after " + seconds (answer.waitedMs) + (answer.offersAgain > 0 ? ", its offer made again " + again : juce::String());
}

juce::String AnswerWaits::summary() const
{
    return juce::String (count) + " answer probes; offers made again: " + juce::String (again) + " (in "
           + juce::String (probesAgain) + " probes); longest wait " + seconds (longest);
}
} // namespace soak
