#pragma once

#include "engine/simd/Lanes.h"

namespace mlx::filters
{
inline namespace MLX_TARGET
{
// Soft saturation as a rational curve: cheap, odd, and flat beyond +-3; one form for a
// single voice and for voices side by side.
using simd::saturate;
} // namespace MLX_TARGET
} // namespace mlx::filters
