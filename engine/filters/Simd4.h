#pragma once

#include "engine/ForceInline.h"

#include <cstdint>
#include <emmintrin.h>

namespace mlx::filters
{
// Four 32-bit integers, the companion of F4 for indices and noise bits.
struct I4
{
    __m128i v;

    static MLX_FORCE_INLINE I4 fill (std::int32_t x) noexcept { return { _mm_set1_epi32 (x) }; }
};

// Four floats in one SSE2 register, one per voice. Every operator is the lane-wise
// IEEE operation, so a lane computes exactly what the scalar code computes. F8 (Simd8.h)
// has the same operations on eight lanes, so pack code is written once for both.
struct F4
{
    __m128 v;

    using Mask = __m128;
    using Int = I4;
    static constexpr int lanes = 4;

    static MLX_FORCE_INLINE F4 fill (float x) noexcept { return { _mm_set1_ps (x) }; }
    static MLX_FORCE_INLINE F4 zero() noexcept { return { _mm_setzero_ps() }; }
    static MLX_FORCE_INLINE F4 load (const float* p) noexcept { return { _mm_load_ps (p) }; } // 16-byte aligned
    static MLX_FORCE_INLINE Mask loadMask (const std::uint32_t* p) noexcept
    {
        return _mm_load_ps (reinterpret_cast<const float*> (p));
    }
    MLX_FORCE_INLINE void store (float* p) const noexcept { _mm_store_ps (p, v); }
    static MLX_FORCE_INLINE F4 loadUnaligned (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    MLX_FORCE_INLINE void storeUnaligned (float* p) const noexcept { _mm_storeu_ps (p, v); }
};

MLX_FORCE_INLINE F4 splat (float x) noexcept { return F4::fill (x); }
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

// Ordered comparisons, as the scalar <, > and >=: false where a lane is NaN.
MLX_FORCE_INLINE __m128 lessThan (F4 a, F4 b) noexcept { return _mm_cmplt_ps (a.v, b.v); }
MLX_FORCE_INLINE __m128 greaterThan (F4 a, F4 b) noexcept { return _mm_cmpgt_ps (a.v, b.v); }
MLX_FORCE_INLINE __m128 atLeast (F4 a, F4 b) noexcept { return _mm_cmpge_ps (a.v, b.v); }

// min and max return their second operand where either is NaN.
MLX_FORCE_INLINE F4 minOf (F4 a, F4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F4 maxOf (F4 a, F4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

// Lanes of a where mask is set, else lanes of b.
MLX_FORCE_INLINE F4 select (__m128 mask, F4 a, F4 b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (mask, a.v), _mm_andnot_ps (mask, b.v)) };
}

// saturate() lane-wise; the operand order of min and max keeps a NaN a NaN, as the scalar form does.
template <class V>
MLX_FORCE_INLINE V saturate4 (V x) noexcept
{
    x = maxOf (V::fill (-3.0f), minOf (V::fill (3.0f), x));
    const V x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}
// saturate() for four lanes, as the filter steps call it.
MLX_FORCE_INLINE F4 saturate (F4 x) noexcept { return saturate4 (x); }

// Integer lanes: conversions truncate toward zero like a scalar (int) cast.
MLX_FORCE_INLINE I4 truncate (F4 x) noexcept { return { _mm_cvttps_epi32 (x.v) }; }
MLX_FORCE_INLINE F4 toFloat (I4 i) noexcept { return { _mm_cvtepi32_ps (i.v) }; }
MLX_FORCE_INLINE I4 bitsOf (F4 x) noexcept { return { _mm_castps_si128 (x.v) }; }
MLX_FORCE_INLINE I4 bitsOf (__m128 mask) noexcept { return { _mm_castps_si128 (mask) }; }
MLX_FORCE_INLINE F4 fromBits (I4 i) noexcept { return { _mm_castsi128_ps (i.v) }; }
MLX_FORCE_INLINE I4 operator+ (I4 a, I4 b) noexcept { return { _mm_add_epi32 (a.v, b.v) }; }
MLX_FORCE_INLINE I4 operator^ (I4 a, I4 b) noexcept { return { _mm_xor_si128 (a.v, b.v) }; }
MLX_FORCE_INLINE I4 operator& (I4 a, I4 b) noexcept { return { _mm_and_si128 (a.v, b.v) }; }
MLX_FORCE_INLINE I4 operator| (I4 a, I4 b) noexcept { return { _mm_or_si128 (a.v, b.v) }; }
MLX_FORCE_INLINE I4 andNot (I4 mask, I4 x) noexcept { return { _mm_andnot_si128 (mask.v, x.v) }; }
MLX_FORCE_INLINE I4 greaterThan (I4 a, I4 b) noexcept { return { _mm_cmpgt_epi32 (a.v, b.v) }; }
template <int n> MLX_FORCE_INLINE I4 shiftLeft (I4 a) noexcept { return { _mm_slli_epi32 (a.v, n) }; }
template <int n> MLX_FORCE_INLINE I4 shiftRight (I4 a) noexcept { return { _mm_srli_epi32 (a.v, n) }; } // logical

// table[i] and table[i + 1] for four indices: each pair in one 8-byte load.
MLX_FORCE_INLINE void tablePairs (const float* table, I4 i, F4& a, F4& b) noexcept
{
    alignas (16) std::int32_t at[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (at), i.v);
    auto pair = [table] (std::int32_t k) MLX_INLINE_LAMBDA
    {
        return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (table + k)));
    };
    const __m128 low = _mm_movelh_ps (pair (at[0]), pair (at[1]));  // a0 b0 a1 b1
    const __m128 high = _mm_movelh_ps (pair (at[2]), pair (at[3])); // a2 b2 a3 b3
    a = { _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0)) };
    b = { _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1)) };
}

// rows[0..3] transposed into out[0..3] + at (16-byte aligned): lane k goes to out[k].
MLX_FORCE_INLINE void transposeStore (const F4* rows, float* const* out, int at) noexcept
{
    __m128 a = rows[0].v, b = rows[1].v, c = rows[2].v, d = rows[3].v;
    _MM_TRANSPOSE4_PS (a, b, c, d);
    _mm_store_ps (out[0] + at, a);
    _mm_store_ps (out[1] + at, b);
    _mm_store_ps (out[2] + at, c);
    _mm_store_ps (out[3] + at, d);
}
} // namespace mlx::filters

#if defined(__AVX2__)
 #include "engine/filters/Simd8.h"
#endif
