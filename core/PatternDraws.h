#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <vector>

// The three kinds of random draw the generator and the randomiser make. Each is exactly
// one call on the generator, so a recipe's results depend only on the order of its draws.
namespace mlx::draw
{
// 0 <= u < 1.
inline float u (juce::Random& r) { return r.nextFloat(); }

inline bool coin (juce::Random& r) { return r.nextBool(); }

// One uniform entry; repeated entries weigh more.
template <typename T>
T pick (juce::Random& r, std::initializer_list<T> list)
{
    return list.begin()[r.nextInt ((int) list.size())];
}

template <typename T>
const T& pick (juce::Random& r, const std::vector<T>& list)
{
    return list[(size_t) r.nextInt ((int) list.size())];
}
} // namespace mlx::draw
