#pragma once

#include "engine/ForceInline.h"

#include "engine/filters/FilterSteps.h"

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

    // One sample of one channel; s holds two stages of two integrators.
    template <int Type>
    MLX_FORCE_INLINE static float process (const Coefficients& c, float x, float (*s)[2]) noexcept
    {
        return vintageStep<Type> (c, x, s[0]);
    }
};
} // namespace mlx::filters
