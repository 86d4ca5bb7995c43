#pragma once

#include "updates/Release.h"

namespace mlx::updates
{
// The automatic check waits this long after a window opens, and asks at most
// once per interval (wall-clock time, shared by every window and run).
constexpr int automaticCheckDelayMs = 3000;
constexpr juce::int64 checkIntervalMs = 24 * 60 * 60 * 1000;

// Whether a window opening at nowMs (milliseconds since 1970) asks for an update,
// from the settings "autoUpdateCheck" and "lastUpdateCheck" as stored. "0" turns
// it off; a stored time that is missing, unreadable, not above 0 or in the future
// counts as never checked.
bool automaticCheckDue (const juce::String& autoUpdateCheck, const juce::String& lastUpdateCheck,
                        juce::int64 nowMs);

// Whether `release` is worth announcing to a program of version `own`: a version
// newer than ours, unless it is the one the user skipped (`skipped` empty: none).
bool worthAnnouncing (const Release& release, const juce::String& skipped, const juce::String& own);
} // namespace mlx::updates
