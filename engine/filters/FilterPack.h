#pragma once

#include "engine/filters/CleanFilter.h"
#include "engine/filters/LadderFilter.h"
#include "engine/filters/Simd4.h"
#include "engine/filters/VintageFilter.h"

#include <cstddef>
#include <cstring>

namespace mlx::filters
{
// The three filters for four (F4) or eight (F8) voices at once. Each lane repeats the
// scalar filter's operations in the scalar order, so a voice sounds bit for bit the same
// either way; the gain is the independent chains running side by side.

// Lane-wise copies of the scalar coefficient structs, field for field.
template <class V>
struct LadderCoefficientsOf
{
    V G[4], oneMinusG[4], product, k, comp, h, oneMinusH, loopScale, outScale;
};
template <class V>
struct VintageStageOf
{
    V g, k, feedback, scale;
};
template <class V>
struct VintageCoefficientsOf
{
    VintageStageOf<V> first, second;
    V outputGain;
};
template <class V>
struct SvfCoefficientsOf
{
    V a1, a2, a3, k;
};
template <class V>
struct CleanCoefficientsOf
{
    SvfCoefficientsOf<V> pre, main;
    V outputGain;
};

using LadderCoefficients4 = LadderCoefficientsOf<F4>;
using VintageStage4 = VintageStageOf<F4>;
using VintageCoefficients4 = VintageCoefficientsOf<F4>;
using SvfCoefficients4 = SvfCoefficientsOf<F4>;
using CleanCoefficients4 = CleanCoefficientsOf<F4>;

// Gathers one voice's coefficients (all-float structs) per lane.
template <class Lanes, class Scalar, size_t L>
Lanes transposeCoefficients (const Scalar* const (&lanes)[L]) noexcept
{
    constexpr size_t fields = sizeof (Scalar) / sizeof (float);
    static_assert (sizeof (Lanes) == L * sizeof (Scalar), "lane struct must mirror the scalar one");
    alignas (32) float t[fields * L];
    for (size_t lane = 0; lane < L; ++lane)
    {
        float f[fields];
        std::memcpy (f, lanes[lane], sizeof (Scalar));
        for (size_t i = 0; i < fields; ++i)
            t[i * L + lane] = f[i];
    }
    Lanes out;
    std::memcpy (&out, t, sizeof (Lanes));
    return out;
}

template <bool Acid, int Type, class V>
MLX_FORCE_INLINE V ladder4 (const LadderCoefficientsOf<V>& c, V x, V* s, V& z) noexcept
{
    const V S = (((c.oneMinusG[0] * s[0] * c.G[1] + c.oneMinusG[1] * s[1]) * c.G[2]
                   + c.oneMinusG[2] * s[2]) * c.G[3]) + c.oneMinusG[3] * s[3];
    V sf = S;
    if constexpr (Acid)
        sf = (S - z) * c.oneMinusH;
    V u = (x - c.k * sf) * c.loopScale;
    u = saturate4 (0.7f * u) * (1.0f / 0.7f);

    V in = u;
    V y[4];
    for (int n = 0; n < 4; ++n)
    {
        const V v = (in - s[n]) * c.G[n];
        y[n] = s[n] + v;
        s[n] = y[n] + v;
        in = y[n];
    }
    if constexpr (Acid)
        z = z + 2.0f * (y[3] - z) * c.h;

    if constexpr (Type == 0) return y[3] * c.outScale;
    else if constexpr (Type == 1) return y[1] * c.outScale;
    else if constexpr (Type == 2) return 2.0f * (y[0] - y[1]) * c.outScale;
    else return (u - 2.0f * y[0] + y[1]) * c.outScale;
}

template <int Type, class V>
MLX_FORCE_INLINE V vintageStage4 (const VintageStageOf<V>& c, V x, V* s) noexcept
{
    const V high = (x - c.feedback * s[0] - s[1]) * c.scale;
    const V band = saturate4 (0.35f * (c.g * high + s[0])) * (1.0f / 0.35f);
    const V gb = c.g * band;
    const V low = gb + s[1];
    s[0] = 2.0f * band - s[0];
    s[1] = low + gb;
    if constexpr (Type == 3) return high;
    else if constexpr (Type == 2) return 2.0f * c.k * band * 0.81f;
    else return low;
}

// s: two stages of two integrators, as s[0], s[1] and s[2], s[3].
template <int Type, class V>
MLX_FORCE_INLINE V vintage4 (const VintageCoefficientsOf<V>& c, V x, V* s) noexcept
{
    V y = vintageStage4<Type> (c.first, x, s);
    if constexpr (Type == 0)
        y = vintageStage4<Type> (c.second, y, s + 2);
    return y * c.outputGain;
}

template <class V>
struct SvfOutputs
{
    V low, band, high;
};

template <class V>
MLX_FORCE_INLINE SvfOutputs<V> svfStep4 (const SvfCoefficientsOf<V>& c, V x, V& s1, V& s2) noexcept
{
    const V d = x - s2;
    const V band = c.a1 * s1 + c.a2 * d;
    const V low = s2 + c.a2 * s1 + c.a3 * d;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return { low, band, x - c.k * band - low };
}

// s: the pre-filter as s[0], s[1], the resonant filter as s[2], s[3].
template <int Type, class V>
MLX_FORCE_INLINE V clean4 (const CleanCoefficientsOf<V>& c, V x, V* s) noexcept
{
    if constexpr (Type == 0)
        x = svfStep4 (c.pre, x, s[0], s[1]).low;
    const SvfOutputs<V> out = svfStep4 (c.main, x, s[2], s[3]);
    if constexpr (Type == 0 || Type == 1) return out.low;
    else if constexpr (Type == 2) return c.main.k * out.band * c.outputGain;
    else return out.high;
}
} // namespace mlx::filters
