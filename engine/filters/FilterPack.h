#pragma once

#include "engine/filters/CleanFilter.h"
#include "engine/filters/FilterSteps.h"
#include "engine/filters/LadderFilter.h"
#include "engine/simd/Lanes.h"
#include "engine/filters/VintageFilter.h"

#include <cstddef>

namespace mlx::filters
{
inline namespace MLX_TARGET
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

} // namespace MLX_TARGET
} // namespace mlx::filters
