#pragma once

#include "engine/filters/CleanFilter.h"
#include "engine/filters/LadderFilter.h"
#include "engine/filters/Simd4.h"
#include "engine/filters/VintageFilter.h"

#include <cstddef>
#include <cstring>

namespace mlx::filters
{
// The three filters for four voices at once. Each lane repeats the scalar filter's
// operations in the scalar order, so a voice sounds bit for bit the same either way;
// the gain is the four independent chains running side by side.

// Lane-wise copies of the scalar coefficient structs, field for field.
struct LadderCoefficients4
{
    F4 G[4], oneMinusG[4], product, k, comp, h, oneMinusH, loopScale, outScale;
};
struct VintageStage4
{
    F4 g, k, feedback, scale;
};
struct VintageCoefficients4
{
    VintageStage4 first, second;
    F4 outputGain;
};
struct SvfCoefficients4
{
    F4 a1, a2, a3, k;
};
struct CleanCoefficients4
{
    SvfCoefficients4 pre, main;
    F4 outputGain;
};

// Gathers four voices' coefficients (all-float structs) into lanes.
template <class Lanes, class Scalar>
Lanes transposeCoefficients (const Scalar* const (&lanes)[4]) noexcept
{
    constexpr size_t fields = sizeof (Scalar) / sizeof (float);
    static_assert (sizeof (Lanes) == 4 * sizeof (Scalar), "lane struct must mirror the scalar one");
    alignas (16) float t[fields * 4];
    for (int lane = 0; lane < 4; ++lane)
    {
        float f[fields];
        std::memcpy (f, lanes[lane], sizeof (Scalar));
        for (size_t i = 0; i < fields; ++i)
            t[i * 4 + (size_t) lane] = f[i];
    }
    Lanes out;
    std::memcpy (&out, t, sizeof (Lanes));
    return out;
}

template <bool Acid, int Type>
MLX_FORCE_INLINE F4 ladder4 (const LadderCoefficients4& c, F4 x, F4* s, F4& z) noexcept
{
    const F4 S = (((c.oneMinusG[0] * s[0] * c.G[1] + c.oneMinusG[1] * s[1]) * c.G[2]
                   + c.oneMinusG[2] * s[2]) * c.G[3]) + c.oneMinusG[3] * s[3];
    F4 sf = S;
    if constexpr (Acid)
        sf = (S - z) * c.oneMinusH;
    F4 u = (x - c.k * sf) * c.loopScale;
    u = saturate4 (0.7f * u) * (1.0f / 0.7f);

    F4 in = u;
    F4 y[4];
    for (int n = 0; n < 4; ++n)
    {
        const F4 v = (in - s[n]) * c.G[n];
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

template <int Type>
MLX_FORCE_INLINE F4 vintageStage4 (const VintageStage4& c, F4 x, F4* s) noexcept
{
    const F4 high = (x - c.feedback * s[0] - s[1]) * c.scale;
    const F4 band = saturate4 (0.35f * (c.g * high + s[0])) * (1.0f / 0.35f);
    const F4 gb = c.g * band;
    const F4 low = gb + s[1];
    s[0] = 2.0f * band - s[0];
    s[1] = low + gb;
    if constexpr (Type == 3) return high;
    else if constexpr (Type == 2) return 2.0f * c.k * band * 0.81f;
    else return low;
}

// s: two stages of two integrators, as s[0], s[1] and s[2], s[3].
template <int Type>
MLX_FORCE_INLINE F4 vintage4 (const VintageCoefficients4& c, F4 x, F4* s) noexcept
{
    F4 y = vintageStage4<Type> (c.first, x, s);
    if constexpr (Type == 0)
        y = vintageStage4<Type> (c.second, y, s + 2);
    return y * c.outputGain;
}

struct Svf4
{
    F4 low, band, high;
};

MLX_FORCE_INLINE Svf4 svfStep4 (const SvfCoefficients4& c, F4 x, F4& s1, F4& s2) noexcept
{
    const F4 d = x - s2;
    const F4 band = c.a1 * s1 + c.a2 * d;
    const F4 low = s2 + c.a2 * s1 + c.a3 * d;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return { low, band, x - c.k * band - low };
}

// s: the pre-filter as s[0], s[1], the resonant filter as s[2], s[3].
template <int Type>
MLX_FORCE_INLINE F4 clean4 (const CleanCoefficients4& c, F4 x, F4* s) noexcept
{
    if constexpr (Type == 0)
        x = svfStep4 (c.pre, x, s[0], s[1]).low;
    const Svf4 out = svfStep4 (c.main, x, s[2], s[3]);
    if constexpr (Type == 0 || Type == 1) return out.low;
    else if constexpr (Type == 2) return c.main.k * out.band * c.outputGain;
    else return out.high;
}
} // namespace mlx::filters
