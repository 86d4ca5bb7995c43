#pragma once

#include "engine/simd/Lanes.h"

// Plain float arrays in the widest lanes of the copy of the lane code that includes
// this: eight with AVX2, four otherwise; the last few samples one at a time.
namespace mlx::simd
{
inline namespace MLX_TARGET
{
// Calls step (i, lanes) for i = 0, W, 2W ... while W samples remain (lanes a WideLanes), then
// for each remaining sample (lanes a float).
template <class Step>
MLX_FORCE_INLINE void acrossSamples (int n, Step&& step) noexcept
{
    int i = 0;
    for (; i + WideLanes::lanes <= n; i += WideLanes::lanes)
        step (i, WideLanes {});
    for (; i < n; ++i)
        step (i, 0.0f);
}

// True when every x[0..n-1] is zero, of either sign.
MLX_FORCE_INLINE bool allZero (const float* x, int n) noexcept
{
    int i = 0;
    for (; i + WideLanes::lanes <= n; i += WideLanes::lanes)
        if (maskBits (equalTo (WideLanes::loadUnaligned (x + i), WideLanes::zero())) != (1 << WideLanes::lanes) - 1)
            return false;
    for (; i < n; ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}

// x[0..n-1] := v.
MLX_FORCE_INLINE void fill (float* x, int n, float v) noexcept
{
    int i = 0;
    for (const WideLanes lanes = WideLanes::fill (v); i + WideLanes::lanes <= n; i += WideLanes::lanes)
        lanes.storeUnaligned (x + i);
    for (; i < n; ++i)
        x[i] = v;
}

MLX_FORCE_INLINE void fillZero (float* x, int n) noexcept
{
    fill (x, n, 0.0f);
}

// to[0..n-1] := from[0..n-1] (the two do not overlap).
MLX_FORCE_INLINE void copy (const float* from, float* to, int n) noexcept
{
    acrossSamples (n, [&] (int i, auto lanes) MLX_INLINE_LAMBDA {
        using L = Lanes<decltype (lanes)>;
        L::storeUnaligned (L::loadUnaligned (from + i), to + i);
    });
}

// x[0..n-1] := x[0..n-1] * g.
MLX_FORCE_INLINE void scale (float* x, int n, float g) noexcept
{
    acrossSamples (n, [&] (int i, auto lanes) MLX_INLINE_LAMBDA {
        using L = Lanes<decltype (lanes)>;
        L::storeUnaligned (L::loadUnaligned (x + i) * L::fill (g), x + i);
    });
}
} // namespace MLX_TARGET
} // namespace mlx::simd
