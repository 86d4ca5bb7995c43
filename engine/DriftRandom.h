#pragma once

#include "engine/ForceInline.h"
#include "engine/simd/Target.h"

#include <cfloat>
#include <cstdint>

// The random wander of the echo's and the reverb's drift. The numbers are juce::Random's
// (the same 48-bit linear congruential generator, the same scaling), so renders stay as
// they were; the state is plain data and each copy of the kernels draws inline in its own
// namespace, without compiling the framework.
namespace mlx
{
struct DriftRandom
{
    std::int64_t seed = 0;
};

inline namespace MLX_TARGET
{
MLX_FORCE_INLINE int nextInt (DriftRandom& r) noexcept
{
    r.seed = (std::int64_t) ((((std::uint64_t) r.seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
    return (int) (r.seed >> 16);
}

// 0 <= result < maxValue (maxValue > 0).
MLX_FORCE_INLINE int nextInt (DriftRandom& r, int maxValue) noexcept
{
    return (int) ((((std::uint64_t) (std::uint32_t) nextInt (r)) * (std::uint64_t) maxValue) >> 32);
}

// 0 <= result < 1.
MLX_FORCE_INLINE float nextFloat (DriftRandom& r) noexcept
{
    const float result = (float) (std::uint32_t) nextInt (r) / 4294967296.0f;
    return result == 1.0f ? 1.0f - FLT_EPSILON : result;
}
} // namespace MLX_TARGET
} // namespace mlx
