/*
 * Gives lane kernels an eight-wide value type, with masks and integers to match, by wrapping AVX
 * registers in structs and overloading the four-lane names on them. Values enter by fill or load,
 * comparisons turn them into masks, and select, andNot or maskBits consume those masks. Most AVX
 * shuffles work inside each 128-bit half, so the pair, quad, transpose and Hadamard routines
 * either place their data by halves first or join the halves in a last step. The aligned load and
 * store need 32-byte addresses; the other loads and stores take an address as it is.
 */
#pragma once

// Eight lanes in one AVX register: the four-lane types' operations, lane for lane the
// same IEEE operations (no FMA), so a voice or a line sounds the same in either width.
// Only the AVX2 copies of the lane code (MLX_TARGET_AVX2) include this.

#include "engine/ForceInline.h"
#include "engine/simd/Lanes4.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

#if ! defined(__AVX2__)
 #error "Lanes8.h is for the AVX2 copies of the lane code"
#endif

namespace mlx::simd
{
inline namespace MLX_TARGET
{
// One mask per lane, all bits set or all clear. The float select mixes bit by bit, so a partly set
// lane would blend the bits of both operands.
struct M8
{
    __m256 v;
};

struct I8
{
    __m256i v;

    using Mask = M8;
    static constexpr int lanes = 8;

    static MLX_FORCE_INLINE I8 fill (std::int32_t x) noexcept { return { _mm256_set1_epi32 (x) }; }
    // Integers go in and out as bytes (one unaligned move): cast to a vector pointer, an
    // address would claim an alignment it need not have.
    static MLX_FORCE_INLINE I8 load (const std::int32_t* p) noexcept
    {
        I8 x;
        std::memcpy (&x.v, p, sizeof (x.v));
        return x;
    }
    MLX_FORCE_INLINE void store (std::int32_t* p) const noexcept { std::memcpy (p, &v, sizeof (v)); }
};

struct F8
{
    __m256 v;

    using Mask = M8;
    using Int = I8;
    static constexpr int lanes = 8;

    static MLX_FORCE_INLINE F8 fill (float x) noexcept { return { _mm256_set1_ps (x) }; }
    static MLX_FORCE_INLINE F8 zero() noexcept { return { _mm256_setzero_ps() }; }
    static MLX_FORCE_INLINE F8 load (const float* p) noexcept { return { _mm256_load_ps (p) }; } // 32-byte aligned
    static MLX_FORCE_INLINE F8 loadUnaligned (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
    // The eight words are taken as raw bits, so each should be 0 or 0xffffffff: maskBits looks at
    // the top bit alone, but select uses all 32.
    static MLX_FORCE_INLINE Mask loadMask (const std::uint32_t* p) noexcept
    {
        Mask m;
        std::memcpy (&m.v, p, sizeof (m.v));
        return m;
    }
    // Needs a 32-byte aligned address, as load does; transposeStore in Lanes.h writes through this
    // form, so its out[k] + at must meet that too.
    MLX_FORCE_INLINE void store (float* p) const noexcept { _mm256_store_ps (p, v); }
    MLX_FORCE_INLINE void storeUnaligned (float* p) const noexcept { _mm256_storeu_ps (p, v); }
    MLX_FORCE_INLINE float first() const noexcept { return _mm256_cvtss_f32 (v); }
};

MLX_FORCE_INLINE F8 operator+ (F8 a, F8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F8 operator- (F8 a, F8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F8 operator* (F8 a, F8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F8 operator/ (F8 a, F8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
// The mixed forms spread the float over all eight lanes first, so kernels can write constants such
// as 0.5f * x for any lane type.
MLX_FORCE_INLINE F8 operator* (float a, F8 b) noexcept { return F8::fill (a) * b; }
MLX_FORCE_INLINE F8 operator* (F8 a, float b) noexcept { return a * F8::fill (b); }
MLX_FORCE_INLINE F8 operator+ (float a, F8 b) noexcept { return F8::fill (a) + b; }
MLX_FORCE_INLINE F8 operator+ (F8 a, float b) noexcept { return a + F8::fill (b); }
MLX_FORCE_INLINE F8 operator- (float a, F8 b) noexcept { return F8::fill (a) - b; }
MLX_FORCE_INLINE F8 operator- (F8 a, float b) noexcept { return a - F8::fill (b); }
MLX_FORCE_INLINE F8 operator/ (F8 a, float b) noexcept { return a / F8::fill (b); }

// The predicates of SSE's cmplt, cmpgt, cmpge and cmpeq: ordered, false where a lane is NaN.
MLX_FORCE_INLINE M8 lessThan (F8 a, F8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OS) }; }
MLX_FORCE_INLINE M8 greaterThan (F8 a, F8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OS) }; }
MLX_FORCE_INLINE M8 atLeast (F8 a, F8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OS) }; }
// The quiet predicate, as in SSE's cmpeq: a quiet NaN compares false without raising the invalid
// flag, which the signalling predicates above do raise.
MLX_FORCE_INLINE M8 equalTo (F8 a, F8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_EQ_OQ) }; }

MLX_FORCE_INLINE F8 minOf (F8 a, F8 b) noexcept { return { _mm256_min_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F8 maxOf (F8 a, F8 b) noexcept { return { _mm256_max_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F8 absOf (F8 a) noexcept { return { _mm256_and_ps (a.v, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff))) }; }

MLX_FORCE_INLINE F8 select (M8 m, F8 a, F8 b) noexcept
{
    return { _mm256_or_ps (_mm256_and_ps (m.v, a.v), _mm256_andnot_ps (m.v, b.v)) };
}

MLX_FORCE_INLINE M8 operator& (M8 a, M8 b) noexcept { return { _mm256_and_ps (a.v, b.v) }; }
MLX_FORCE_INLINE M8 operator| (M8 a, M8 b) noexcept { return { _mm256_or_ps (a.v, b.v) }; }
// The first operand is the one inverted: lanes where a is clear and b is set.
MLX_FORCE_INLINE M8 andNot (M8 a, M8 b) noexcept { return { _mm256_andnot_ps (a.v, b.v) }; }
MLX_FORCE_INLINE int maskBits (M8 m) noexcept { return _mm256_movemask_ps (m.v); }

// Rounds toward zero, -1.7 to -1. NaN and values outside the 32-bit range give 0x80000000.
MLX_FORCE_INLINE I8 truncate (F8 x) noexcept { return { _mm256_cvttps_epi32 (x.v) }; }
// Exact up to a magnitude of 2^24; larger integers are rounded to a float.
MLX_FORCE_INLINE F8 toFloat (I8 i) noexcept { return { _mm256_cvtepi32_ps (i.v) }; }
// Reinterprets the bits without converting: 1.0f becomes 0x3f800000, where truncate would give 1.
MLX_FORCE_INLINE I8 bitsOf (F8 x) noexcept { return { _mm256_castps_si256 (x.v) }; }
// A true lane reads as the integer -1 and a false one as 0, so adding the result subtracts one
// where the mask is set.
MLX_FORCE_INLINE I8 bitsOf (M8 m) noexcept { return { _mm256_castps_si256 (m.v) }; }
MLX_FORCE_INLINE F8 fromBits (I8 i) noexcept { return { _mm256_castsi256_ps (i.v) }; }
MLX_FORCE_INLINE I8 operator+ (I8 a, I8 b) noexcept { return { _mm256_add_epi32 (a.v, b.v) }; }
MLX_FORCE_INLINE I8 operator- (I8 a, I8 b) noexcept { return { _mm256_sub_epi32 (a.v, b.v) }; }
MLX_FORCE_INLINE I8 operator^ (I8 a, I8 b) noexcept { return { _mm256_xor_si256 (a.v, b.v) }; }
MLX_FORCE_INLINE I8 operator& (I8 a, I8 b) noexcept { return { _mm256_and_si256 (a.v, b.v) }; }
MLX_FORCE_INLINE I8 operator| (I8 a, I8 b) noexcept { return { _mm256_or_si256 (a.v, b.v) }; }
MLX_FORCE_INLINE M8 greaterThan (I8 a, I8 b) noexcept { return { _mm256_castsi256_ps (_mm256_cmpgt_epi32 (a.v, b.v)) }; }
MLX_FORCE_INLINE M8 equalTo (I8 a, I8 b) noexcept { return { _mm256_castsi256_ps (_mm256_cmpeq_epi32 (a.v, b.v)) }; }
MLX_FORCE_INLINE I8 select (M8 m, I8 a, I8 b) noexcept
{
    // The blend takes its second operand where a mask byte has its top bit set, hence b before a.
    // With whole-lane masks this gives the same result as the and/or form in I4's select.
    return { _mm256_blendv_epi8 (b.v, a.v, _mm256_castps_si256 (m.v)) };
}
template <int n> MLX_FORCE_INLINE I8 shiftLeft (I8 a) noexcept { return { _mm256_slli_epi32 (a.v, n) }; }
// Logical: zeros enter at the top whatever the sign, so -1 shifted by 28 gives 15.
template <int n> MLX_FORCE_INLINE I8 shiftRight (I8 a) noexcept { return { _mm256_srli_epi32 (a.v, n) }; }

// For eight pointers: a = p[k][0] and b = p[k][1] in lane k.
MLX_FORCE_INLINE void loadPairs (const float* const* p, F8& a, F8& b) noexcept
{
    // Eight 8-byte pair loads: faster here than two gathers.
    const auto pair = [p] (int k) MLX_INLINE_LAMBDA { return detail::pairAt (p[k]); };
    // a0 b0 a1 b1 | a4 b4 a5 b5 and a2 b2 a3 b3 | a6 b6 a7 b7
    const __m256 low = _mm256_set_m128 (_mm_movelh_ps (pair (4), pair (5)), _mm_movelh_ps (pair (0), pair (1)));
    const __m256 high = _mm256_set_m128 (_mm_movelh_ps (pair (6), pair (7)), _mm_movelh_ps (pair (2), pair (3)));
    // The shuffle picks within each half, from low and then from high. With pairs 0, 1, 4, 5 in
    // low and 2, 3, 6, 7 in high, the even places come out as a0 a1 a2 a3 | a4 a5 a6 a7, already
    // in lane order.
    a = { _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0)) };
    b = { _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1)) };
}

// For eight pointers: q[j] holds p[k][j] in lane k, j = 0..3.
MLX_FORCE_INLINE void loadQuads (const float* const* p, F8* q) noexcept
{
    // Reads four floats from each pointer, with no alignment needed.
    const auto quad = [p] (int k) MLX_INLINE_LAMBDA { return _mm_loadu_ps (p[k]); };
    // Pointer k goes in the low half and k + 4 in the high half, so the in-half steps below are
    // two 4x4 transposes side by side and nothing has to cross over afterwards.
    const __m256 r0 = _mm256_set_m128 (quad (4), quad (0)), r1 = _mm256_set_m128 (quad (5), quad (1));
    const __m256 r2 = _mm256_set_m128 (quad (6), quad (2)), r3 = _mm256_set_m128 (quad (7), quad (3));
    // t0 holds p0[0] p1[0] p0[1] p1[1] in its low half, and t1 the same for elements 2 and 3.
    const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
    q[0] = { _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0)) };
    q[1] = { _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2)) };
    q[2] = { _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0)) };
    q[3] = { _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2)) };
}

// rows[0..7] transposed in place: lane k of the results holds rows[k].
MLX_FORCE_INLINE void transpose (F8* rows) noexcept
{
    // First of three steps: interleave neighbouring rows. t0 is r0[0] r1[0] r0[1] r1[1] | r0[4]
    // r1[4] r0[5] r1[5].
    const __m256 t0 = _mm256_unpacklo_ps (rows[0].v, rows[1].v);
    const __m256 t1 = _mm256_unpackhi_ps (rows[0].v, rows[1].v);
    const __m256 t2 = _mm256_unpacklo_ps (rows[2].v, rows[3].v);
    const __m256 t3 = _mm256_unpackhi_ps (rows[2].v, rows[3].v);
    const __m256 t4 = _mm256_unpacklo_ps (rows[4].v, rows[5].v);
    const __m256 t5 = _mm256_unpackhi_ps (rows[4].v, rows[5].v);
    const __m256 t6 = _mm256_unpacklo_ps (rows[6].v, rows[7].v);
    const __m256 t7 = _mm256_unpackhi_ps (rows[6].v, rows[7].v);
    // Second step: u0 to u3 gather four rows' worth of a column. u0 has column 0 of rows 0..3 in
    // its low half and column 4 in its high half; u4 has the same for rows 4..7.
    const __m256 u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
    // Last step: 0x20 joins the two low halves, giving columns 0..3. Every row was read into
    // registers above, so overwriting rows here loses nothing.
    rows[0].v = _mm256_permute2f128_ps (u0, u4, 0x20);
    rows[1].v = _mm256_permute2f128_ps (u1, u5, 0x20);
    rows[2].v = _mm256_permute2f128_ps (u2, u6, 0x20);
    rows[3].v = _mm256_permute2f128_ps (u3, u7, 0x20);
    // 0x31 joins the two high halves, giving columns 4..7.
    rows[4].v = _mm256_permute2f128_ps (u0, u4, 0x31);
    rows[5].v = _mm256_permute2f128_ps (u1, u5, 0x31);
    rows[6].v = _mm256_permute2f128_ps (u2, u6, 0x31);
    rows[7].v = _mm256_permute2f128_ps (u3, u7, 0x31);
}

// The eight-point Walsh-Hadamard butterflies in natural order, unscaled: pairs (0, 1),
// (2, 3) ..., then (0, 2), (1, 3) ..., then (i, i + 4).
MLX_FORCE_INLINE void hadamard8 (F8* e) noexcept
{
    // Works on the single register e[0], where the F4 form in Lanes.h uses e[0] and e[1]. For 1 2
    // 3 4 5 6 7 8 the stages give 3 -1 7 -1 11 -1 15 -1, then 10 -2 -4 0 26 -2 -4 0, then 36 -4 -8
    // 0 -16 0 0 0.
    const __m256 x = e[0].v;
    const __m256 even = _mm256_shuffle_ps (x, x, _MM_SHUFFLE (2, 0, 2, 0));
    const __m256 odd = _mm256_shuffle_ps (x, x, _MM_SHUFFLE (3, 1, 3, 1));
    // Interleaving sums and differences restores natural order: x0+x1, x0-x1, x2+x3, x2-x3 in the
    // low half.
    const __m256 s1 = _mm256_unpacklo_ps (_mm256_add_ps (even, odd), _mm256_sub_ps (even, odd));
    const __m256 lo = _mm256_shuffle_ps (s1, s1, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 hi = _mm256_shuffle_ps (s1, s1, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps (_mm256_add_ps (lo, hi), _mm256_sub_ps (lo, hi), _MM_SHUFFLE (1, 0, 1, 0));
    // The span of four crosses the halves, so each half is copied to both sides before adding and
    // subtracting.
    const __m256 first = _mm256_permute2f128_ps (s2, s2, 0x00);
    const __m256 second = _mm256_permute2f128_ps (s2, s2, 0x11);
    // 0xf0 keeps the sums in lanes 0..3 and takes the differences in lanes 4..7.
    e[0].v = _mm256_blend_ps (_mm256_add_ps (first, second), _mm256_sub_ps (first, second), 0xf0);
}
} // namespace MLX_TARGET
} // namespace mlx::simd
