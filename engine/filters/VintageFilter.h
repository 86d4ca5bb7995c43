#pragma once

#include "engine/ForceInline.h"
#include "engine/simd/Lanes.h"

#include "engine/filters/FilterSteps.h"

namespace mlx::filters
{
inline namespace MLX_TARGET
{
// State-variable filter whose band integrator saturates; LP 24 cascades two stages.
struct VintageFilter
{
    struct Stage
    {
        float g, k, feedback, scale; // feedback 2k + g, scale 1 / (1 + 2kg + g^2)
    };

    // Per control block.
    struct Coefficients
    {
        Stage first, second;
        float outputGain;
    };

    static Coefficients make (float g, float k1, float k2, float outputGain) noexcept
    {
        Coefficients c;
        fill (c, g, k1, k2, outputGain);
        return c;
    }

    // One voice's (V = float) or voices' side by side (C = VintageCoefficientsOf<V>),
    // with the same operations either way.
    template <class C, class V>
    MLX_FORCE_INLINE static void fill (C& c, V g, float k1, float k2, float outputGain) noexcept
    {
        fillStage (c.first, g, k1);
        fillStage (c.second, g, k2);
        c.outputGain = simd::Lanes<V>::fill (outputGain);
    }

    template <class S, class V>
    MLX_FORCE_INLINE static void fillStage (S& s, V g, float k) noexcept
    {
        using L = simd::Lanes<V>;
        s.g = g;
        s.k = L::fill (k);
        s.feedback = 2.0f * k + g;
        s.scale = L::fill (1.0f) / (1.0f + 2.0f * k * g + g * g);
    }

    // One sample of one channel; s holds two stages of two integrators.
    template <int Type>
    MLX_FORCE_INLINE static float process (const Coefficients& c, float x, float (*s)[2]) noexcept
    {
        return vintageStep<Type> (c, x, s[0]);
    }
};
} // namespace MLX_TARGET
} // namespace mlx::filters
