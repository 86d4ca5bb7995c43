#pragma once

#include "core/Pattern.h"

#include <vector>

namespace mlx
{
// The six generator recipes, known only by number (mlx::Style (3));
// any value outside 0..4 plays as 5.
enum class Style : int
{
};

// A whole new pattern from one recipe. Every variation comes from `random`, so a
// given generator state always gives the same pattern. *rateOut (when not null)
// receives the "seq_rate" choice that suits the result: 4 (1/8) for style 4, else 2 (1/16).
Pattern generate (Style style, juce::Random& random, bool minor, int* rateOut);

// Shared with the lane randomiser.
// Chord progressions as semitone offsets from the root, each starting at 0.
const std::vector<std::vector<int>>& progressions (bool minor);

// Fills the "delay" lane: a spread of values around `centre`, then `count` echo throws
// of 175..200 at random steps within the lane's length.
void throws (Pattern& p, int length, juce::Random& random, float centre, float spread, int count);

// The "note" lane over `n` steps: each chord of the progression lasts n / chords steps and the
// last one fills the rest; steps n..31 are 0.
void fillProgression (Pattern& p, const std::vector<int>& progression, int n);
} // namespace mlx
