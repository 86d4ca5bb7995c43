#pragma once

#include "engine/ForceInline.h"

namespace mlx::filters
{
// Soft saturation as a rational curve: cheap, odd, and flat beyond +-3.
MLX_FORCE_INLINE float saturate (float x) noexcept
{
    x = x < -3.0f ? -3.0f : (x > 3.0f ? 3.0f : x);
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}
} // namespace mlx::filters
