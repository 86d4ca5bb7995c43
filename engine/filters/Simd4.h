#pragma once

#include "engine/ForceInline.h"

#include <emmintrin.h>

namespace mlx::filters
{
// Four floats in one SSE2 register, one per voice. Every operator is the lane-wise
// IEEE operation, so a lane computes exactly what the scalar code computes.
struct F4
{
    __m128 v;
};

MLX_FORCE_INLINE F4 splat (float x) noexcept { return { _mm_set1_ps (x) }; }
MLX_FORCE_INLINE F4 operator+ (F4 a, F4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F4 operator- (F4 a, F4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F4 operator* (F4 a, F4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F4 operator/ (F4 a, F4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F4 operator* (float a, F4 b) noexcept { return splat (a) * b; }
MLX_FORCE_INLINE F4 operator* (F4 a, float b) noexcept { return a * splat (b); }
MLX_FORCE_INLINE F4 operator+ (float a, F4 b) noexcept { return splat (a) + b; }
MLX_FORCE_INLINE F4 operator+ (F4 a, float b) noexcept { return a + splat (b); }
MLX_FORCE_INLINE F4 operator- (float a, F4 b) noexcept { return splat (a) - b; }
MLX_FORCE_INLINE F4 operator- (F4 a, float b) noexcept { return a - splat (b); }

// Lanes of a where mask is set, else lanes of b.
MLX_FORCE_INLINE F4 select (__m128 mask, F4 a, F4 b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (mask, a.v), _mm_andnot_ps (mask, b.v)) };
}

// saturate() lane-wise; the operand order of min and max keeps a NaN a NaN, as the scalar form does.
MLX_FORCE_INLINE F4 saturate4 (F4 x) noexcept
{
    x = { _mm_max_ps (_mm_set1_ps (-3.0f), _mm_min_ps (_mm_set1_ps (3.0f), x.v)) };
    const F4 x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}
} // namespace mlx::filters
