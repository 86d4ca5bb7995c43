#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// Quarter notes per sequencer step, by "seq_rate" ("1/32" .. "1 BAR").
inline double seqRateBeats (int index)
{
    static constexpr double beats[] = { 1.0 / 8.0, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 1.0, 2.0, 4.0 };
    return beats[juce::jlimit (0, 7, index)];
}

// Quarter notes per "move" cycle, by "move_rate" ("8 BARS" .. "1/16").
inline double moveRateBeats (int index)
{
    static constexpr double beats[] = { 32.0, 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25 };
    return beats[juce::jlimit (0, 7, index)];
}
} // namespace mlx
