#pragma once

#include "engine/ForceInline.h"
#include "engine/simd/Target.h"

#include <math.h>

// What kernel code would otherwise take from the standard library or JUCE, in each
// copy's own namespace: an inline helper from outside (std::min, juce::jlimit,
// std::fill ...) that a copy does not inline becomes one symbol for every copy, and the
// linker may then hand the AVX2 copy's body to baseline code. The C maths functions
// are the library's own, compiled once, and safe to call from any copy.
namespace mlx::simd
{
inline namespace MLX_TARGET
{
// The smaller of a and b, a where they compare equal or unordered (as std::min).
template <class T>
MLX_FORCE_INLINE T smaller (T a, T b) noexcept
{
    return b < a ? b : a;
}

// The larger of a and b, a where they compare equal or unordered (as std::max).
template <class T>
MLX_FORCE_INLINE T larger (T a, T b) noexcept
{
    return a < b ? b : a;
}

// Below lower gives lower, above upper gives upper, else v (as juce::jlimit).
template <class T>
MLX_FORCE_INLINE T limit (T lower, T upper, T v) noexcept
{
    return v < lower ? lower : (upper < v ? upper : v);
}

template <class T>
MLX_FORCE_INLINE void fillN (T* to, int n, T value) noexcept
{
    for (int i = 0; i < n; ++i)
        to[i] = value;
}

template <class T>
MLX_FORCE_INLINE void copyN (const T* from, int n, T* to) noexcept
{
    for (int i = 0; i < n; ++i)
        to[i] = from[i];
}

MLX_FORCE_INLINE float squareRoot (float x) noexcept { return ::sqrtf (x); }
MLX_FORCE_INLINE float sine (float x) noexcept { return ::sinf (x); }
MLX_FORCE_INLINE float power (float x, float y) noexcept { return ::powf (x, y); }
MLX_FORCE_INLINE float magnitude (float x) noexcept { return ::fabsf (x); }
} // namespace MLX_TARGET
} // namespace mlx::simd
