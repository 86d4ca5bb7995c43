#pragma once

#include "engine/ForceInline.h"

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
        if constexpr (Type == 0)
            x = svfStep (c.pre, x, s[0][0], s[0][1]).low;
        const auto out = svfStep (c.main, x, s[1][0], s[1][1]);
        if constexpr (Type == 0 || Type == 1) return out.low;
        else if constexpr (Type == 2) return c.main.k * out.band * c.outputGain;
        else return out.high;
    }
};
} // namespace mlx::filters
