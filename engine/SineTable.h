#pragma once

#include "engine/ForceInline.h"

#include <array>

namespace mlx
{
// 4096 steps of one sine cycle plus a guard entry for interpolation.
using SineTable = std::array<float, 4097>;

// Built on first use; the processor touches it in prepareToPlay so the audio
// thread never builds it.
const SineTable& sineTable();

// sin(2 pi x) for x in cycles, by linear interpolation in the table.
MLX_FORCE_INLINE float sineLookup (const float* table, float x) noexcept
{
    int whole = (int) x;
    whole -= (x < (float) whole) ? 1 : 0; // floor without a library call
    const float j = (x - (float) whole) * 4096.0f;
    int i = (int) j;
    i = i > 4095 ? 4095 : (i < 0 ? 0 : i);
    const float a = table[i];
    return a + (table[i + 1] - a) * (j - (float) i);
}
// The same for a phase already within 0..1, without the floor.
MLX_FORCE_INLINE float sineLookupUnit (const float* table, float p) noexcept
{
    const float j = p * 4096.0f;
    int i = (int) j;
    i = i > 4095 ? 4095 : i;
    const float a = table[i];
    return a + (table[i + 1] - a) * (j - (float) i);
}
} // namespace mlx
