#pragma once

#include "engine/ForceInline.h"
#include "engine/simd/Target.h"

#include <cstdint>

#if defined(MLX_TARGET_PORTABLE) && ! defined(SIMDE_NO_NATIVE)
 #define SIMDE_NO_NATIVE
#endif
#include <simde/x86/sse2.h>

// Four lanes in one 128-bit register: SSE2 on x86-64, and SIMDe's translation (NEON
// and the like, or plain C) where SSE2 is absent. Every operation is the lane-wise IEEE
// operation, so a lane computes exactly what the scalar code computes; the eight-lane
// types (Lanes8.h) have the same operations, so lane code is written once for both.
namespace mlx::simd
{
inline namespace MLX_TARGET
{
// A lane mask (all bits set where true), from a comparison of floats or of integers.
struct M4
{
    simde__m128 v;
};

struct I4
{
    simde__m128i v;

    using Mask = M4;
    static constexpr int lanes = 4;

    static MLX_FORCE_INLINE I4 fill (std::int32_t x) noexcept { return { simde_mm_set1_epi32 (x) }; }
    // Integers go in and out through the unaligned forms, which take the address as it is:
    // cast to a vector pointer, it would claim an alignment it need not have.
    static MLX_FORCE_INLINE I4 load (const std::int32_t* p) noexcept { return { simde_mm_loadu_si128 (p) }; }
    MLX_FORCE_INLINE void store (std::int32_t* p) const noexcept { simde_mm_storeu_si128 (p, v); }
};

struct F4
{
    simde__m128 v;

    using Mask = M4;
    using Int = I4;
    static constexpr int lanes = 4;

    static MLX_FORCE_INLINE F4 fill (float x) noexcept { return { simde_mm_set1_ps (x) }; }
    static MLX_FORCE_INLINE F4 zero() noexcept { return { simde_mm_setzero_ps() }; }
    // Lane 0 first.
    static MLX_FORCE_INLINE F4 set (float a, float b, float c, float d) noexcept { return { simde_mm_setr_ps (a, b, c, d) }; }
    static MLX_FORCE_INLINE F4 load (const float* p) noexcept { return { simde_mm_load_ps (p) }; } // 16-byte aligned
    static MLX_FORCE_INLINE F4 loadUnaligned (const float* p) noexcept { return { simde_mm_loadu_ps (p) }; }
    static MLX_FORCE_INLINE Mask loadMask (const std::uint32_t* p) noexcept
    {
        return { simde_mm_castsi128_ps (simde_mm_loadu_si128 (p)) };
    }
    MLX_FORCE_INLINE void store (float* p) const noexcept { simde_mm_store_ps (p, v); }
    MLX_FORCE_INLINE void storeUnaligned (float* p) const noexcept { simde_mm_storeu_ps (p, v); }
    // Lane 0, without a store.
    MLX_FORCE_INLINE float first() const noexcept { return simde_mm_cvtss_f32 (v); }
};

MLX_FORCE_INLINE F4 operator+ (F4 a, F4 b) noexcept { return { simde_mm_add_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F4 operator- (F4 a, F4 b) noexcept { return { simde_mm_sub_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F4 operator* (F4 a, F4 b) noexcept { return { simde_mm_mul_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F4 operator/ (F4 a, F4 b) noexcept { return { simde_mm_div_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F4 operator* (float a, F4 b) noexcept { return F4::fill (a) * b; }
MLX_FORCE_INLINE F4 operator* (F4 a, float b) noexcept { return a * F4::fill (b); }
MLX_FORCE_INLINE F4 operator+ (float a, F4 b) noexcept { return F4::fill (a) + b; }
MLX_FORCE_INLINE F4 operator+ (F4 a, float b) noexcept { return a + F4::fill (b); }
MLX_FORCE_INLINE F4 operator- (float a, F4 b) noexcept { return F4::fill (a) - b; }
MLX_FORCE_INLINE F4 operator- (F4 a, float b) noexcept { return a - F4::fill (b); }
MLX_FORCE_INLINE F4 operator/ (F4 a, float b) noexcept { return a / F4::fill (b); }

// Ordered comparisons, as the scalar <, > and >=: false where a lane is NaN.
MLX_FORCE_INLINE M4 lessThan (F4 a, F4 b) noexcept { return { simde_mm_cmplt_ps (a.v, b.v) }; }
MLX_FORCE_INLINE M4 greaterThan (F4 a, F4 b) noexcept { return { simde_mm_cmpgt_ps (a.v, b.v) }; }
MLX_FORCE_INLINE M4 atLeast (F4 a, F4 b) noexcept { return { simde_mm_cmpge_ps (a.v, b.v) }; }
MLX_FORCE_INLINE M4 equalTo (F4 a, F4 b) noexcept { return { simde_mm_cmpeq_ps (a.v, b.v) }; }

// min and max return their second operand where either is NaN.
MLX_FORCE_INLINE F4 minOf (F4 a, F4 b) noexcept { return { simde_mm_min_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F4 maxOf (F4 a, F4 b) noexcept { return { simde_mm_max_ps (a.v, b.v) }; }
// The sign bit cleared, as fabs.
MLX_FORCE_INLINE F4 absOf (F4 a) noexcept
{
    return { simde_mm_and_ps (a.v, simde_mm_castsi128_ps (simde_mm_set1_epi32 (0x7fffffff))) };
}

// The correctly rounded square root, as sqrtf.
MLX_FORCE_INLINE F4 sqrtOf (F4 a) noexcept { return { simde_mm_sqrt_ps (a.v) }; }

// Lanes of a where mask is set, else lanes of b.
MLX_FORCE_INLINE F4 select (M4 m, F4 a, F4 b) noexcept
{
    return { simde_mm_or_ps (simde_mm_and_ps (m.v, a.v), simde_mm_andnot_ps (m.v, b.v)) };
}

MLX_FORCE_INLINE M4 operator& (M4 a, M4 b) noexcept { return { simde_mm_and_ps (a.v, b.v) }; }
MLX_FORCE_INLINE M4 operator| (M4 a, M4 b) noexcept { return { simde_mm_or_ps (a.v, b.v) }; }
// Where a is not set and b is.
MLX_FORCE_INLINE M4 andNot (M4 a, M4 b) noexcept { return { simde_mm_andnot_ps (a.v, b.v) }; }
// Bit k set where lane k is.
MLX_FORCE_INLINE int maskBits (M4 m) noexcept { return simde_mm_movemask_ps (m.v); }

// Integer lanes: conversions truncate toward zero like a scalar (int) cast.
MLX_FORCE_INLINE I4 truncate (F4 x) noexcept { return { simde_mm_cvttps_epi32 (x.v) }; }
MLX_FORCE_INLINE F4 toFloat (I4 i) noexcept { return { simde_mm_cvtepi32_ps (i.v) }; }
MLX_FORCE_INLINE I4 bitsOf (F4 x) noexcept { return { simde_mm_castps_si128 (x.v) }; }
// -1 where the mask is set, else 0.
MLX_FORCE_INLINE I4 bitsOf (M4 m) noexcept { return { simde_mm_castps_si128 (m.v) }; }
MLX_FORCE_INLINE F4 fromBits (I4 i) noexcept { return { simde_mm_castsi128_ps (i.v) }; }
MLX_FORCE_INLINE I4 operator+ (I4 a, I4 b) noexcept { return { simde_mm_add_epi32 (a.v, b.v) }; }
MLX_FORCE_INLINE I4 operator- (I4 a, I4 b) noexcept { return { simde_mm_sub_epi32 (a.v, b.v) }; }
MLX_FORCE_INLINE I4 operator^ (I4 a, I4 b) noexcept { return { simde_mm_xor_si128 (a.v, b.v) }; }
MLX_FORCE_INLINE I4 operator& (I4 a, I4 b) noexcept { return { simde_mm_and_si128 (a.v, b.v) }; }
MLX_FORCE_INLINE I4 operator| (I4 a, I4 b) noexcept { return { simde_mm_or_si128 (a.v, b.v) }; }
MLX_FORCE_INLINE M4 greaterThan (I4 a, I4 b) noexcept { return { simde_mm_castsi128_ps (simde_mm_cmpgt_epi32 (a.v, b.v)) }; }
MLX_FORCE_INLINE M4 equalTo (I4 a, I4 b) noexcept { return { simde_mm_castsi128_ps (simde_mm_cmpeq_epi32 (a.v, b.v)) }; }
MLX_FORCE_INLINE I4 select (M4 m, I4 a, I4 b) noexcept
{
    const simde__m128i mi = simde_mm_castps_si128 (m.v);
    return { simde_mm_or_si128 (simde_mm_and_si128 (mi, a.v), simde_mm_andnot_si128 (mi, b.v)) };
}
template <int n> MLX_FORCE_INLINE I4 shiftLeft (I4 a) noexcept { return { simde_mm_slli_epi32 (a.v, n) }; }
template <int n> MLX_FORCE_INLINE I4 shiftRight (I4 a) noexcept { return { simde_mm_srli_epi32 (a.v, n) }; } // logical

namespace detail
{
// p[0] and p[1] in the two low lanes: one 8-byte load from wherever p points.
MLX_FORCE_INLINE simde__m128 pairAt (const float* p) noexcept
{
    return simde_mm_castsi128_ps (simde_mm_loadu_si64 (p));
}
} // namespace detail

// For four pointers: a = p[k][0] and b = p[k][1] in lane k (one 8-byte load per lane).
MLX_FORCE_INLINE void loadPairs (const float* const* p, F4& a, F4& b) noexcept
{
    const simde__m128 low = simde_mm_movelh_ps (detail::pairAt (p[0]), detail::pairAt (p[1]));  // a0 b0 a1 b1
    const simde__m128 high = simde_mm_movelh_ps (detail::pairAt (p[2]), detail::pairAt (p[3])); // a2 b2 a3 b3
    a = { simde_mm_shuffle_ps (low, high, SIMDE_MM_SHUFFLE (2, 0, 2, 0)) };
    b = { simde_mm_shuffle_ps (low, high, SIMDE_MM_SHUFFLE (3, 1, 3, 1)) };
}

// rows[0..3] transposed: lane k of the results holds rows[k]; in place.
MLX_FORCE_INLINE void transpose (F4* rows) noexcept
{
    simde__m128 a = rows[0].v, b = rows[1].v, c = rows[2].v, d = rows[3].v;
    SIMDE_MM_TRANSPOSE4_PS (a, b, c, d);
    rows[0].v = a;
    rows[1].v = b;
    rows[2].v = c;
    rows[3].v = d;
}
} // namespace MLX_TARGET
} // namespace mlx::simd
