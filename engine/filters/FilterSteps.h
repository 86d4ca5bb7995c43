#pragma once

#include "engine/ForceInline.h"
#include "engine/filters/Saturator.h"

// One sample of each filter, written once for a single voice (V = float, with the
// filters' own coefficient structs) and for voices side by side in the lanes of F4 or
// F8 (with the lane-wise copies of those structs): the same operations in the same
// order either way, so a voice sounds bit for bit the same alone or in a pack. C is any
// struct with the named coefficient fields; saturate() is found for V by overload.
namespace mlx::filters
{
inline namespace MLX_TARGET
{
// s: the four stage states; z: the ACID feedback high-pass.
template <bool Acid, int Type, class C, class V>
MLX_FORCE_INLINE V ladderStep (const C& c, V x, V* s, V& z) noexcept
{
    const V S = (((c.oneMinusG[0] * s[0] * c.G[1] + c.oneMinusG[1] * s[1]) * c.G[2]
                  + c.oneMinusG[2] * s[2]) * c.G[3]) + c.oneMinusG[3] * s[3];
    V sf = S;
    if constexpr (Acid)
        sf = (S - z) * c.oneMinusH;
    V u = (x - c.k * sf) * c.loopScale;
    u = saturate (0.7f * u) * (1.0f / 0.7f);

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

// One VINTAGE stage; s: its two integrators.
template <int Type, class C, class V>
MLX_FORCE_INLINE V vintageStageStep (const C& c, V x, V* s) noexcept
{
    const V high = (x - c.feedback * s[0] - s[1]) * c.scale;
    const V band = saturate (0.35f * (c.g * high + s[0])) * (1.0f / 0.35f);
    const V gb = c.g * band;
    const V low = gb + s[1];
    s[0] = 2.0f * band - s[0];
    s[1] = low + gb;
    if constexpr (Type == 3) return high;
    else if constexpr (Type == 2) return 2.0f * c.k * band * 0.81f;
    else return low;
}

// s: two stages of two integrators, as s[0], s[1] and s[2], s[3].
template <int Type, class C, class V>
MLX_FORCE_INLINE V vintageStep (const C& c, V x, V* s) noexcept
{
    V y = vintageStageStep<Type> (c.first, x, s);
    if constexpr (Type == 0)
        y = vintageStageStep<Type> (c.second, y, s + 2);
    return y * c.outputGain;
}

template <class V>
struct SvfOutputs
{
    V low, band, high;
};

// Zero-delay state-variable filter (trapezoidal integrators).
template <class C, class V>
MLX_FORCE_INLINE SvfOutputs<V> svfStep (const C& c, V x, V& s1, V& s2) noexcept
{
    const V d = x - s2;
    const V band = c.a1 * s1 + c.a2 * d;
    const V low = s2 + c.a2 * s1 + c.a3 * d;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return { low, band, x - c.k * band - low };
}

// s: the pre-filter as s[0], s[1], the resonant filter as s[2], s[3].
template <int Type, class C, class V>
MLX_FORCE_INLINE V cleanStep (const C& c, V x, V* s) noexcept
{
    if constexpr (Type == 0)
        x = svfStep (c.pre, x, s[0], s[1]).low;
    const SvfOutputs<V> out = svfStep (c.main, x, s[2], s[3]);
    if constexpr (Type == 0 || Type == 1) return out.low;
    else if constexpr (Type == 2) return c.main.k * out.band * c.outputGain;
    else return out.high;
}
} // namespace MLX_TARGET
} // namespace mlx::filters
