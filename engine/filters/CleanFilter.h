#pragma once

#include "engine/ForceInline.h"
#include "engine/simd/Lanes.h"

#include "engine/filters/FilterSteps.h"
#include "engine/filters/StateVariable.h"

namespace mlx::filters
{
inline namespace MLX_TARGET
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
        Coefficients c;
        fill (c, g, k, outputGain);
        return c;
    }

    // One voice's (V = float) or voices' side by side (C = CleanCoefficientsOf<V>), with
    // the same operations either way.
    template <class C, class V>
    MLX_FORCE_INLINE static void fill (C& c, V g, float k, float outputGain) noexcept
    {
        fillSvf (c.pre, g, 1.414f);
        fillSvf (c.main, g, k);
        c.outputGain = simd::Lanes<V>::fill (outputGain);
    }

    // One sample of one channel; s holds the pre-filter and the resonant filter.
    template <int Type>
    MLX_FORCE_INLINE static float process (const Coefficients& c, float x, float (*s)[2]) noexcept
    {
        return cleanStep<Type> (c, x, s[0]);
    }
};
} // namespace MLX_TARGET
} // namespace mlx::filters
