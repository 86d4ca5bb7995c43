#pragma once

#include "engine/ForceInline.h"
#include "engine/simd/Target.h"

// The output stage's clipper on one sample, in each copy of the lane code (it is part
// of the output kernel) and for the rest of the program.
namespace mlx::fx
{
inline namespace MLX_TARGET
{
// tanh rounds to exactly 1 in float from here on (checked by a test), so the call is skipped.
inline constexpr float tanhSaturated = 9.5f;
inline constexpr float clipKnee = 0.85f;

// Continuous with slope 1 at the knee, never above 1 in magnitude.
MLX_FORCE_INLINE float clipSample (float x) noexcept
{
    const float m = __builtin_fabsf (x);
    if (m <= clipKnee)
        return x;
    const float a = (m - clipKnee) / 0.15f;
    const float y = clipKnee + 0.15f * (a >= tanhSaturated ? 1.0f : __builtin_tanhf (a));
    return x < 0.0f ? -y : y;
}
} // namespace MLX_TARGET
} // namespace mlx::fx
