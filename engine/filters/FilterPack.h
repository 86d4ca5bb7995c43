#pragma once

#include "engine/filters/CleanFilter.h"
#include "engine/filters/FilterSteps.h"
#include "engine/filters/LadderFilter.h"
#include "engine/simd/Lanes.h"
#include "engine/filters/VintageFilter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace mlx::filters
{
// The three filters' coefficients for four (F4) or eight (F8) voices at once; the steps
// themselves (FilterSteps.h) serve one voice and a pack alike.

// Lane-wise copies of the scalar coefficient structs, field for field.
template <class V>
struct LadderCoefficientsOf
{
    V G[4], oneMinusG[4], product, k, comp, h, oneMinusH, loopScale, outScale;
};
template <class V>
struct VintageStageOf
{
    V g, k, feedback, scale;
};
template <class V>
struct VintageCoefficientsOf
{
    VintageStageOf<V> first, second;
    V outputGain;
};
template <class V>
struct SvfCoefficientsOf
{
    V a1, a2, a3, k;
};
template <class V>
struct CleanCoefficientsOf
{
    SvfCoefficientsOf<V> pre, main;
    V outputGain;
};

using LadderCoefficients4 = LadderCoefficientsOf<simd::F4>;
using VintageStage4 = VintageStageOf<simd::F4>;
using VintageCoefficients4 = VintageCoefficientsOf<simd::F4>;
using SvfCoefficients4 = SvfCoefficientsOf<simd::F4>;
using CleanCoefficients4 = CleanCoefficientsOf<simd::F4>;

namespace detail
{
template <size_t L>
struct LanesOfWidth;
template <>
struct LanesOfWidth<4>
{
    using type = simd::F4;
};
#if defined(MLX_TARGET_AVX2)
template <>
struct LanesOfWidth<8>
{
    using type = simd::F8;
};
#endif
} // namespace detail

// Gathers one voice's coefficients (all-float structs of at least four fields) per
// lane: four fields of every lane at a time through a transpose, the last four
// overlapping the ones before where the count is not a multiple of four.
template <class Lanes, class Scalar, size_t L>
MLX_FORCE_INLINE Lanes transposeCoefficients (const Scalar* const (&lanes)[L]) noexcept
{
    using V = typename detail::LanesOfWidth<L>::type;
    constexpr size_t fields = sizeof (Scalar) / sizeof (float);
    static_assert (sizeof (Lanes) == L * sizeof (Scalar), "lane struct must mirror the scalar one");
    static_assert (fields >= 4);
    alignas (32) float t[fields * L];
    for (size_t i = 0; i < fields; i += 4)
    {
        const size_t first = std::min (i, fields - 4);
        const float* at[L];
        for (size_t lane = 0; lane < L; ++lane)
            at[lane] = reinterpret_cast<const float*> (lanes[lane]) + first;
        V q[4];
        simd::loadQuads (at, q);
        for (size_t j = 0; j < 4; ++j)
            q[j].store (t + (first + j) * L);
    }
    Lanes out;
    std::memcpy (&out, t, sizeof (Lanes));
    return out;
}

} // namespace mlx::filters
