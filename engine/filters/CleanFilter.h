#pragma once

#include "engine/ForceInline.h"

#include "engine/filters/FilterSteps.h"
#include "engine/filters/StateVariable.h"

namespace mlx::filters
{
// Clean state-variable filter; LP 24 puts a fixed, unresonant stage in front.
struct CleanFilter
{
    // Per control block.
    struct Coefficients
    {
        SvfCoefficients pre, main;
        float outputGain;
    };

    static Coefficients make (float g, float k, float outputGain) noexcept
    {
        return { SvfCoefficients::make (g, 1.414f), SvfCoefficients::make (g, k), outputGain };
    }

    // One sample of one channel; s holds the pre-filter and the resonant filter.
    template <int Type>
    MLX_FORCE_INLINE static float process (const Coefficients& c, float x, float (*s)[2]) noexcept
    {
        return cleanStep<Type> (c, x, s[0]);
    }
};
} // namespace mlx::filters
