#pragma once

#include <juce_core/juce_core.h>

// juce::Random's first draws barely differ between neighbouring seeds, so loops over
// seeds 0, 1, 2... spread them first (splitmix64) to reach the whole range of outcomes.
inline juce::int64 spreadSeed (juce::int64 n)
{
    auto z = (juce::uint64) n + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (juce::int64) (z ^ (z >> 31));
}
