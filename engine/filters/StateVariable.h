#pragma once

#include "engine/ForceInline.h"

namespace mlx::filters
{
// Zero-delay state-variable filter (trapezoidal integrators), shared by the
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

struct SvfOutput
{
    float low, band, high;
};

MLX_FORCE_INLINE SvfOutput svfStep (const SvfCoefficients& c, float x, float& s1, float& s2) noexcept
{
    const float d = x - s2;
    const float band = c.a1 * s1 + c.a2 * d;
    const float low = s2 + c.a2 * s1 + c.a3 * d;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return { low, band, x - c.k * band - low };
}
} // namespace mlx::filters
