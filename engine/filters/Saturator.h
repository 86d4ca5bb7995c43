#pragma once

#include "engine/simd/Lanes.h"

namespace mlx::filters
{
// Soft saturation as a rational curve: cheap, odd, and flat beyond +-3; one form for a
// single voice and for voices side by side.
using simd::saturate;
} // namespace mlx::filters
