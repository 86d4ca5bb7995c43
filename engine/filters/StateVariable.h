#pragma once

#include "engine/ForceInline.h"
#include "engine/simd/Lanes.h"

namespace mlx::filters
{
// Coefficients of the zero-delay state-variable filter (svfStep), shared by the
// CLEAN character and the VOX formants.
struct SvfCoefficients
{
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 2.0f;

    static SvfCoefficients make (float g, float k) noexcept
    {
        SvfCoefficients c;
        fill (c, g, k);
        return c;
    }

    // One filter's (V = float) or voices' side by side (C = SvfCoefficientsOf<V>), with
    // the same operations either way.
    template <class C, class V>
    MLX_FORCE_INLINE static void fill (C& c, V g, float k) noexcept
    {
        c.a1 = simd::Lanes<V>::fill (1.0f) / (1.0f + g * (g + k));
        c.a2 = g * c.a1;
        c.a3 = g * c.a2;
        c.k = simd::Lanes<V>::fill (k);
    }
};

} // namespace mlx::filters
