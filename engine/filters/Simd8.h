/*
 * Supplies eight-lane float and integer vectors and their free functions under the names Simd4.h
 * uses, so templated filter code chooses its width by type and overload alone. Comparisons yield
 * masks for select, truncate yields the index lanes that tablePairs takes, and transposeStore
 * spreads eight vectors over eight separate buffers. Simd4.h includes this header at its end under
 * __AVX2__, once F4 and saturate4 are defined, and saturate here reuses that template.
 */
#pragma once

// Eight lanes in one AVX register: F4's operations, lane for lane the same IEEE
// operations (no FMA), so a voice sounds the same in either pack width.

#include "engine/ForceInline.h"
#include "engine/filters/Simd4.h"

#include <cstdint>
#include <immintrin.h>

namespace mlx::filters
{
// The 256-bit integer arithmetic, compares and shifts on this type need AVX2, not just AVX.
struct I8
{
    __m256i v;

    static MLX_FORCE_INLINE I8 fill (std::int32_t x) noexcept { return { _mm256_set1_epi32 (x) }; }
};

struct F8
{
    __m256 v;

    using Mask = __m256;
    using Int = I8;
    static constexpr int lanes = 8;

    static MLX_FORCE_INLINE F8 fill (float x) noexcept { return { _mm256_set1_ps (x) }; }
    static MLX_FORCE_INLINE F8 zero() noexcept { return { _mm256_setzero_ps() }; }
    static MLX_FORCE_INLINE F8 load (const float* p) noexcept { return { _mm256_load_ps (p) }; } // 32-byte aligned
    // Takes the words as raw bits, without conversion. Each should be 0 or 0xFFFFFFFF, because
    // select blends bit by bit. p must be 32-byte aligned.
    static MLX_FORCE_INLINE Mask loadMask (const std::uint32_t* p) noexcept
    {
        return _mm256_load_ps (reinterpret_cast<const float*> (p));
    }
    // p must be 32-byte aligned or the store faults; storeUnaligned accepts any float address.
    MLX_FORCE_INLINE void store (float* p) const noexcept { _mm256_store_ps (p, v); }
    static MLX_FORCE_INLINE F8 loadUnaligned (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
    MLX_FORCE_INLINE void storeUnaligned (float* p) const noexcept { _mm256_storeu_ps (p, v); }
};

MLX_FORCE_INLINE F8 operator+ (F8 a, F8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F8 operator- (F8 a, F8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F8 operator* (F8 a, F8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
// A full-precision divide rather than a reciprocal estimate, which would break the match with
// scalar results.
MLX_FORCE_INLINE F8 operator/ (F8 a, F8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F8 operator* (float a, F8 b) noexcept { return F8::fill (a) * b; }
MLX_FORCE_INLINE F8 operator* (F8 a, float b) noexcept { return a * F8::fill (b); }
MLX_FORCE_INLINE F8 operator+ (float a, F8 b) noexcept { return F8::fill (a) + b; }
MLX_FORCE_INLINE F8 operator+ (F8 a, float b) noexcept { return a + F8::fill (b); }
MLX_FORCE_INLINE F8 operator- (float a, F8 b) noexcept { return F8::fill (a) - b; }
MLX_FORCE_INLINE F8 operator- (F8 a, float b) noexcept { return a - F8::fill (b); }

// The predicates of SSE's cmplt, cmpgt and cmpge: ordered, false where a lane is NaN.
MLX_FORCE_INLINE __m256 lessThan (F8 a, F8 b) noexcept { return _mm256_cmp_ps (a.v, b.v, _CMP_LT_OS); }
MLX_FORCE_INLINE __m256 greaterThan (F8 a, F8 b) noexcept { return _mm256_cmp_ps (a.v, b.v, _CMP_GT_OS); }
MLX_FORCE_INLINE __m256 atLeast (F8 a, F8 b) noexcept { return _mm256_cmp_ps (a.v, b.v, _CMP_GE_OS); }

// Not symmetric: b is returned where either lane is NaN or where both are zeros of either sign, so
// swapping operands can change the result.
MLX_FORCE_INLINE F8 minOf (F8 a, F8 b) noexcept { return { _mm256_min_ps (a.v, b.v) }; }
MLX_FORCE_INLINE F8 maxOf (F8 a, F8 b) noexcept { return { _mm256_max_ps (a.v, b.v) }; }

// Both a and b are already computed for all lanes; the mask only picks between them. Set lanes
// take a, the rest b.
MLX_FORCE_INLINE F8 select (__m256 mask, F8 a, F8 b) noexcept
{
    return { _mm256_or_ps (_mm256_and_ps (mask, a.v), _mm256_andnot_ps (mask, b.v)) };
}

// Rounds toward zero: 2.7 gives 2 and -2.7 gives -2. NaN and values beyond the int range give
// 0x80000000, which is no usable table index.
MLX_FORCE_INLINE I8 truncate (F8 x) noexcept { return { _mm256_cvttps_epi32 (x.v) }; }
MLX_FORCE_INLINE F8 toFloat (I8 i) noexcept { return { _mm256_cvtepi32_ps (i.v) }; }
// Reinterprets the bits and converts nothing: 1.0f becomes 0x3F800000, while truncate would give
// 1.
MLX_FORCE_INLINE I8 bitsOf (F8 x) noexcept { return { _mm256_castps_si256 (x.v) }; }
MLX_FORCE_INLINE I8 bitsOf (__m256 mask) noexcept { return { _mm256_castps_si256 (mask) }; }
MLX_FORCE_INLINE F8 fromBits (I8 i) noexcept { return { _mm256_castsi256_ps (i.v) }; }
MLX_FORCE_INLINE I8 operator+ (I8 a, I8 b) noexcept { return { _mm256_add_epi32 (a.v, b.v) }; }
MLX_FORCE_INLINE I8 operator^ (I8 a, I8 b) noexcept { return { _mm256_xor_si256 (a.v, b.v) }; }
MLX_FORCE_INLINE I8 operator& (I8 a, I8 b) noexcept { return { _mm256_and_si256 (a.v, b.v) }; }
MLX_FORCE_INLINE I8 operator| (I8 a, I8 b) noexcept { return { _mm256_or_si256 (a.v, b.v) }; }
// The first operand is the inverted one: bits of x survive where mask is clear.
MLX_FORCE_INLINE I8 andNot (I8 mask, I8 x) noexcept { return { _mm256_andnot_si256 (mask.v, x.v) }; }
// Compares as signed integers, so a lane with its top bit set counts as negative.
MLX_FORCE_INLINE I8 greaterThan (I8 a, I8 b) noexcept { return { _mm256_cmpgt_epi32 (a.v, b.v) }; }
template <int n> MLX_FORCE_INLINE I8 shiftLeft (I8 a) noexcept { return { _mm256_slli_epi32 (a.v, n) }; }
// Zeros enter from the top, so the sign is not kept: -1 shifted by 28 gives 15.
template <int n> MLX_FORCE_INLINE I8 shiftRight (I8 a) noexcept { return { _mm256_srli_epi32 (a.v, n) }; }

// table[i] and table[i + 1] for eight indices.
MLX_FORCE_INLINE void tablePairs (const float* table, I8 i, F8& a, F8& b) noexcept
{
    // Eight 8-byte pair loads: faster here than two _mm256_i32gather_ps.
    alignas (32) std::int32_t at[8];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (at), i.v);
    auto pair = [table] (std::int32_t k) MLX_INLINE_LAMBDA
    {
        // Reads table[k] and table[k + 1] together, so k + 1 must be inside the table too. The
        // address needs no 16-byte alignment.
        return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (table + k)));
    };
    // a0 b0 a1 b1 | a4 b4 a5 b5 and a2 b2 a3 b3 | a6 b6 a7 b7
    const __m256 low = _mm256_set_m128 (_mm_movelh_ps (pair (at[4]), pair (at[5])),
                                        _mm_movelh_ps (pair (at[0]), pair (at[1])));
    const __m256 high = _mm256_set_m128 (_mm_movelh_ps (pair (at[6]), pair (at[7])),
                                         _mm_movelh_ps (pair (at[2]), pair (at[3])));
    // The shuffle stays within each 128-bit half, which is why indices 4 to 7 were loaded into the
    // upper halves: elements 0 and 2 of low, then of high, give a0 a1 a2 a3 | a4 a5 a6 a7.
    a = { _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0)) };
    b = { _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1)) };
}

// rows[0..7] transposed into out[0..7] + at (32-byte aligned): lane k goes to out[k].
MLX_FORCE_INLINE void transposeStore (const F8* rows, float* const* out, int at) noexcept
{
    // Interleaves neighbouring rows within each 128-bit half. Writing r10 for row 1, lane 0, t0
    // holds r00 r10 r01 r11 | r04 r14 r05 r15.
    const __m256 t0 = _mm256_unpacklo_ps (rows[0].v, rows[1].v);
    const __m256 t1 = _mm256_unpackhi_ps (rows[0].v, rows[1].v);
    const __m256 t2 = _mm256_unpacklo_ps (rows[2].v, rows[3].v);
    const __m256 t3 = _mm256_unpackhi_ps (rows[2].v, rows[3].v);
    const __m256 t4 = _mm256_unpacklo_ps (rows[4].v, rows[5].v);
    const __m256 t5 = _mm256_unpackhi_ps (rows[4].v, rows[5].v);
    const __m256 t6 = _mm256_unpacklo_ps (rows[6].v, rows[7].v);
    const __m256 t7 = _mm256_unpackhi_ps (rows[6].v, rows[7].v);
    // Joins the pairs into groups of four rows: u0 holds r00 r10 r20 r30 | r04 r14 r24 r34, and u4
    // the same lanes of rows 4 to 7.
    const __m256 u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
    // 0x20 joins the two lower halves, giving lanes 0 to 3 across all eight rows.
    _mm256_store_ps (out[0] + at, _mm256_permute2f128_ps (u0, u4, 0x20));
    _mm256_store_ps (out[1] + at, _mm256_permute2f128_ps (u1, u5, 0x20));
    _mm256_store_ps (out[2] + at, _mm256_permute2f128_ps (u2, u6, 0x20));
    _mm256_store_ps (out[3] + at, _mm256_permute2f128_ps (u3, u7, 0x20));
    // 0x31 joins the upper halves of the same pairs, giving lanes 4 to 7; u0 and u4 thus serve
    // both out[0] and out[4].
    _mm256_store_ps (out[4] + at, _mm256_permute2f128_ps (u0, u4, 0x31));
    _mm256_store_ps (out[5] + at, _mm256_permute2f128_ps (u1, u5, 0x31));
    _mm256_store_ps (out[6] + at, _mm256_permute2f128_ps (u2, u6, 0x31));
    _mm256_store_ps (out[7] + at, _mm256_permute2f128_ps (u3, u7, 0x31));
}

// saturate() for eight lanes, as the filter steps call it.
MLX_FORCE_INLINE F8 saturate (F8 x) noexcept { return saturate4 (x); }
} // namespace mlx::filters
