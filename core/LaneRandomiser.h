#pragma once

#include "core/Pattern.h"

namespace mlx
{
// Re-rolls the 32 values of one lane (0..7) with that lane's own rule; other lanes and
// every length stay as they are. `minor` chooses the note offsets for minor-like chords.
void randomizeLane (Pattern& p, int lane, juce::Random& random, bool minor);

// New lengths for all eight lanes, values untouched, so the lanes drift against each other.
void randomizeLengths (Pattern& p, juce::Random& random);
} // namespace mlx
