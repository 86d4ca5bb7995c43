#pragma once

#include "engine/ForceInline.h"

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
        c.a1 = 1.0f / (1.0f + g * (g + k));
        c.a2 = g * c.a1;
        c.a3 = g * c.a2;
        c.k = k;
        return c;
    }
};

} // namespace mlx::filters
