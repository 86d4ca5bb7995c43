#pragma once

// The lane types (F4 and, in the AVX2 copies, F8) and the same operations on a plain
// float, so a DSP kernel is written once as a template over V and serves one voice or
// line (V = float) as well as four or eight side by side.

#include "engine/ForceInline.h"
#include "engine/simd/Lanes4.h"
#if defined(MLX_TARGET_AVX2)
 #include "engine/simd/Lanes8.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mlx::simd
{
inline namespace MLX_TARGET
{
// The widest lanes of this copy: eight with AVX2, else four.
#if defined(MLX_TARGET_AVX2)
using WideLanes = F8;
#else
using WideLanes = F4;
#endif

// One lane: the scalar forms, with the lane types' semantics (min and max return
// their second operand where either is NaN).
MLX_FORCE_INLINE bool lessThan (float a, float b) noexcept { return a < b; }
MLX_FORCE_INLINE bool greaterThan (float a, float b) noexcept { return a > b; }
MLX_FORCE_INLINE bool atLeast (float a, float b) noexcept { return a >= b; }
MLX_FORCE_INLINE bool equalTo (float a, float b) noexcept { return a == b; }
MLX_FORCE_INLINE float minOf (float a, float b) noexcept { return a < b ? a : b; }
MLX_FORCE_INLINE float maxOf (float a, float b) noexcept { return a > b ? a : b; }
MLX_FORCE_INLINE float absOf (float a) noexcept { return __builtin_fabsf (a); }
MLX_FORCE_INLINE float select (bool m, float a, float b) noexcept { return m ? a : b; }
MLX_FORCE_INLINE std::int32_t select (bool m, std::int32_t a, std::int32_t b) noexcept { return m ? a : b; }
MLX_FORCE_INLINE bool greaterThan (std::int32_t a, std::int32_t b) noexcept { return a > b; }
MLX_FORCE_INLINE bool equalTo (std::int32_t a, std::int32_t b) noexcept { return a == b; }
MLX_FORCE_INLINE bool andNot (bool a, bool b) noexcept { return ! a && b; }
MLX_FORCE_INLINE int maskBits (bool m) noexcept { return m ? 1 : 0; }
MLX_FORCE_INLINE std::int32_t truncate (float x) noexcept { return (std::int32_t) x; }
MLX_FORCE_INLINE float toFloat (std::int32_t i) noexcept { return (float) i; }
MLX_FORCE_INLINE std::int32_t bitsOf (float x) noexcept
{
    std::int32_t i;
    std::memcpy (&i, &x, sizeof (i));
    return i;
}

// What a kernel needs to know of its lane type.
template <class V>
struct Lanes
{
    using Int = typename V::Int;
    using Mask = typename V::Mask;
    static constexpr int count = V::lanes;
    static constexpr std::size_t slots = (std::size_t) count; // the count as an array bound
    static MLX_FORCE_INLINE V fill (float x) noexcept { return V::fill (x); }
    static MLX_FORCE_INLINE Int fillInt (std::int32_t x) noexcept { return Int::fill (x); }
    static MLX_FORCE_INLINE V load (const float* p) noexcept { return V::load (p); }
    static MLX_FORCE_INLINE V loadUnaligned (const float* p) noexcept { return V::loadUnaligned (p); }
    static MLX_FORCE_INLINE void store (V x, float* p) noexcept { x.store (p); }
    static MLX_FORCE_INLINE void storeUnaligned (V x, float* p) noexcept { x.storeUnaligned (p); }
    static MLX_FORCE_INLINE Int loadInt (const std::int32_t* p) noexcept { return Int::load (p); }
    static MLX_FORCE_INLINE void storeInt (Int x, std::int32_t* p) noexcept { x.store (p); }
};

template <>
struct Lanes<float>
{
    using Int = std::int32_t;
    using Mask = bool;
    static constexpr int count = 1;
    static constexpr std::size_t slots = 1;
    static MLX_FORCE_INLINE float fill (float x) noexcept { return x; }
    static MLX_FORCE_INLINE Int fillInt (std::int32_t x) noexcept { return x; }
    static MLX_FORCE_INLINE float load (const float* p) noexcept { return *p; }
    static MLX_FORCE_INLINE float loadUnaligned (const float* p) noexcept { return *p; }
    static MLX_FORCE_INLINE void store (float x, float* p) noexcept { *p = x; }
    static MLX_FORCE_INLINE void storeUnaligned (float x, float* p) noexcept { *p = x; }
    static MLX_FORCE_INLINE Int loadInt (const std::int32_t* p) noexcept { return *p; }
    static MLX_FORCE_INLINE void storeInt (Int x, std::int32_t* p) noexcept { *p = x; }
};

// For four pointers: q[j] holds p[k][j] in lane k, j = 0..3.
MLX_FORCE_INLINE void loadQuads (const float* const* p, F4* q) noexcept
{
    for (int k = 0; k < 4; ++k)
        q[k] = F4::loadUnaligned (p[k]);
    transpose (q);
}

MLX_FORCE_INLINE void loadPairs (const float* const* p, float& a, float& b) noexcept
{
    a = p[0][0];
    b = p[0][1];
}

MLX_FORCE_INLINE void loadQuads (const float* const* p, float* q) noexcept
{
    for (int j = 0; j < 4; ++j)
        q[j] = p[0][j];
}

// The eight-point Walsh-Hadamard butterflies of Lanes8.h on eight single values.
MLX_FORCE_INLINE void hadamard8 (float* e) noexcept
{
    for (int span = 1; span < 8; span <<= 1)
        for (int i = 0; i < 8; ++i)
            if ((i & span) == 0)
            {
                const float a = e[i], b = e[i + span];
                e[i] = a + b;
                e[i + span] = a - b;
            }
}

// The eight-point Walsh-Hadamard butterflies of Lanes8.h over two halves of four.
MLX_FORCE_INLINE void hadamard8 (F4* e) noexcept
{
    for (int h = 0; h < 2; ++h)
    {
        const simde__m128 x = e[h].v;
        const simde__m128 even = simde_mm_shuffle_ps (x, x, SIMDE_MM_SHUFFLE (2, 0, 2, 0));
        const simde__m128 odd = simde_mm_shuffle_ps (x, x, SIMDE_MM_SHUFFLE (3, 1, 3, 1));
        const simde__m128 s1 = simde_mm_unpacklo_ps (simde_mm_add_ps (even, odd), simde_mm_sub_ps (even, odd));
        const simde__m128 lo = simde_mm_movelh_ps (s1, s1);
        const simde__m128 hi = simde_mm_movehl_ps (s1, s1);
        e[h].v = simde_mm_movelh_ps (simde_mm_add_ps (lo, hi), simde_mm_sub_ps (lo, hi));
    }
    const F4 a = e[0];
    e[0] = a + e[1];
    e[1] = a - e[1];
}

// table[i] and table[i + 1] for the indices in i, which are never negative: read as
// unsigned, an index needs no sign extension on its way into an address.
template <class V>
MLX_FORCE_INLINE void tablePairs (const float* table, typename V::Int i, V& a, V& b) noexcept
{
    alignas (32) std::int32_t at[V::lanes];
    i.store (at);
    const float* p[V::lanes];
    for (int k = 0; k < V::lanes; ++k)
        p[k] = table + static_cast<std::uint32_t> (at[k]);
    loadPairs (p, a, b);
}

// rows[0..L-1] transposed into out[0..L-1] + at (aligned): lane k goes to out[k].
template <class V>
MLX_FORCE_INLINE void transposeStore (const V* rows, float* const* out, int at) noexcept
{
    V t[V::lanes];
    for (int k = 0; k < V::lanes; ++k)
        t[k] = rows[k];
    transpose (t);
    for (int k = 0; k < V::lanes; ++k)
        t[k].store (out[k] + at);
}

// Odd soft saturation, slope 1 at 0, exactly +-1 from +-3 on; NaN stays NaN.
template <class V>
MLX_FORCE_INLINE V saturate (V x) noexcept
{
    x = maxOf (Lanes<V>::fill (-3.0f), minOf (Lanes<V>::fill (3.0f), x));
    const V x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// 4-point Catmull-Rom between p1 (f = 0) and p2 (f = 1).
template <class V>
MLX_FORCE_INLINE V catmullRom (V p0, V p1, V p2, V p3, V f) noexcept
{
    const V slope = 0.5f * (p2 - p0);
    const V curve = (p0 - 2.5f * p1 + 2.0f * p2) - 0.5f * p3;
    const V cubic = 1.5f * (p1 - p2) + 0.5f * (p3 - p0);
    return p1 + f * (slope + f * (curve + f * cubic));
}

// a + (b - a) f.
template <class V>
MLX_FORCE_INLINE V lerp (V a, V b, V f) noexcept
{
    return a + (b - a) * f;
}

// The one-pole step s += (x - s) k, returning the new state.
template <class V>
MLX_FORCE_INLINE V onePole (V& s, V x, V k) noexcept
{
    s = s + (x - s) * k;
    return s;
}
} // namespace MLX_TARGET
} // namespace mlx::simd
