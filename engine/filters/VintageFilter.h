#pragma once

#include "engine/ForceInline.h"

#include "engine/filters/Saturator.h"

namespace mlx::filters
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

    static Stage makeStage (float g, float k) noexcept
    {
        return { g, k, 2.0f * k + g, 1.0f / (1.0f + 2.0f * k * g + g * g) };
    }

    static Coefficients make (float g, float k1, float k2, float outputGain) noexcept
    {
        return { makeStage (g, k1), makeStage (g, k2), outputGain };
    }

    template <int Type>
    MLX_FORCE_INLINE static float stage (const Stage& c, float x, float* s) noexcept
    {
        const float high = (x - c.feedback * s[0] - s[1]) * c.scale;
        const float band = saturate (0.35f * (c.g * high + s[0])) * (1.0f / 0.35f);
        const float gb = c.g * band;
        const float low = gb + s[1];
        s[0] = 2.0f * band - s[0];
        s[1] = low + gb;
        if constexpr (Type == 3) return high;
        else if constexpr (Type == 2) return 2.0f * c.k * band * 0.81f;
        else return low;
    }

    // One sample of one channel; s holds two stages of two integrators.
    template <int Type>
    MLX_FORCE_INLINE static float process (const Coefficients& c, float x, float (*s)[2]) noexcept
    {
        float y = stage<Type> (c.first, x, s[0]);
        if constexpr (Type == 0)
            y = stage<Type> (c.second, y, s[1]);
        return y * c.outputGain;
    }
};
} // namespace mlx::filters
