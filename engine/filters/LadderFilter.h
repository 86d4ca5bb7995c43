#pragma once

#include "engine/ForceInline.h"

#include "engine/filters/FilterSteps.h"
#include "engine/simd/Lanes.h"


namespace mlx::filters
{
inline namespace MLX_TARGET
{
// Saturating four-pole ladder solved without a unit delay. ACID raises the first
// pole an octave, high-passes the feedback and drops the passband compensation.
struct LadderFilter
{
    // Output levels by filter type (LP 24, LP 12, BAND, HIGH).
    static constexpr float ladderModeLevels[4] { 1.16f, 1.12f, 0.65f, 1.38f };
    static constexpr float acidModeLevels[4] { 1.2f, 1.16f, 0.589f, 1.4f };

    // Per control block.
    struct Coefficients
    {
        float G[4];
        float oneMinusG[4];
        float product;
        float k;
        float comp;
        float h, oneMinusH;
        float loopScale; // 1 / (1 + k Gf)
        float outScale;  // level x output gain (x compensation except HIGH)
    };

    static Coefficients make (float g, float rho, bool acid, int type, float outputGain, float hpCoef) noexcept
    {
        Coefficients c;
        fill (c, g, rho, acid, type, outputGain, hpCoef);
        return c;
    }

    // The coefficients of one voice (V = float, into Coefficients) or of voices side by
    // side (into LadderCoefficientsOf<V>): the same operations in the same order either
    // way, so the lanes need no scalar set-up per voice.
    template <class C, class V>
    MLX_FORCE_INLINE static void fill (C& c, V g, float rho, bool acid, int type, float outputGain, V hpCoef) noexcept
    {
        using L = simd::Lanes<V>;
        const V G = g / (1.0f + g);
        c.G[0] = acid ? 2.0f * g / (1.0f + 2.0f * g) : G;
        c.G[1] = c.G[2] = c.G[3] = G;
        for (int n = 0; n < 4; ++n)
            c.oneMinusG[n] = 1.0f - c.G[n];
        c.product = c.G[0] * c.G[1] * c.G[2] * c.G[3];
        const float k = (acid ? 4.8f : 4.15f) * rho;
        const float comp = acid ? 1.0f : 1.0f + 0.6f * k;
        c.k = L::fill (k);
        c.comp = L::fill (comp);
        c.h = hpCoef;
        c.oneMinusH = 1.0f - hpCoef;
        const V gf = acid ? c.product * c.oneMinusH : c.product;
        c.loopScale = L::fill (1.0f) / (1.0f + c.k * gf);
        const float level = (acid ? acidModeLevels : ladderModeLevels)[type];
        c.outScale = L::fill (level * outputGain * (type == 3 ? 1.0f : comp));
    }

    // One sample of one channel; s holds the four stage states, z the feedback high-pass.
    template <bool Acid, int Type>
    MLX_FORCE_INLINE static float process (const Coefficients& c, float x, float* s, float& z) noexcept
    {
        return ladderStep<Acid, Type> (c, x, s, z);
    }
};
} // namespace MLX_TARGET
} // namespace mlx::filters
