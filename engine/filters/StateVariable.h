#pragma once

#include "engine/ForceInline.h"
#include "engine/simd/Lanes.h"

namespace mlx::filters
{
// Coefficients of the zero-delay state-variable filter (svfStep), shared by the
// CLEAN character and the VOX formants. Plain data: a render call hands the formants'
// to whichever copy of the kernels runs.
struct SvfCoefficients
{
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 2.0f;

    static SvfCoefficients make (float g, float k) noexcept;
};

inline namespace MLX_TARGET
{
// One filter's (C = SvfCoefficients, V = float) or voices' side by side
// (C = SvfCoefficientsOf<V>), with the same operations either way.
template <class C, class V>
MLX_FORCE_INLINE void fillSvf (C& c, V g, float k) noexcept
{
    c.a1 = simd::Lanes<V>::fill (1.0f) / (1.0f + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    c.k = simd::Lanes<V>::fill (k);
}
} // namespace MLX_TARGET
} // namespace mlx::filters
