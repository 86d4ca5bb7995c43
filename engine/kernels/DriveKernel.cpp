#include "engine/Drive.h"
#include "engine/kernels/EntryPoints.h"
#include "engine/simd/Spans.h"

// The drive over a chunk, compiled once per instruction set: while the amount holds,
// the shaping runs across the samples in lanes and only the DC blockers go sample by
// sample.
namespace mlx::fx
{
inline namespace MLX_TARGET
{
namespace
{
using namespace simd;

// Everything the shaping takes from the amount, for one sample or several side by side.
template <class V>
struct Curve
{
    V gain, bias, norm, comp, shapedBias;

    MLX_FORCE_INLINE explicit Curve (V a) noexcept
        : gain (1.0f + 5.0f * a * a),
          bias (0.12f * a),
          norm (minOf (gain, Lanes<V>::fill (2.2f))),
          comp (Lanes<V>::fill (1.0f) / (1.0f + 0.55f * a)),
          shapedBias (saturate (bias))
    {
    }

    // Subtracting shape(bias) keeps silence at zero before the DC blocker.
    MLX_FORCE_INLINE V mix (V x, V a) const noexcept
    {
        const V y = (saturate (x * gain + bias) - shapedBias) / norm;
        return x + (y - x) * a;
    }
};

// True when a glide `x += (target - x) * k` leaves x exactly as it is.
MLX_FORCE_INLINE bool glideSettled (float x, float target, float k) noexcept
{
    return bitsOf (x + (target - x) * k) == bitsOf (x);
}
} // namespace

void runDrive (DriveState& s, const DriveChunk& c, float* left, float* right, int numSamples) noexcept
{
    const bool settled = s.amount + (c.target - s.amount) * c.kSmooth == s.amount;

    // Silence shapes to +0 whatever the amount; once neither DC blocker moves on it any
    // more (at zero, or stuck where flushed denormals stop its decay) every output sample
    // is the same.
    if (settled && glideSettled (s.dcLeft, 0.0f, c.kDc) && glideSettled (s.dcRight, 0.0f, c.kDc)
        && allZero (left, numSamples) && allZero (right, numSamples))
    {
        const float comp = Curve<float> (s.amount).comp;
        fill (left, numSamples, (0.0f - s.dcLeft) * comp);
        fill (right, numSamples, (0.0f - s.dcRight) * comp);
        return;
    }

    // Once the glide has settled every per-sample value is the same: the shaping runs
    // over the chunk first (independent samples), then the DC blockers.
    if (settled)
    {
        const float a = s.amount;
        const Curve<WideLanes> wide (WideLanes::fill (a));
        const Curve<float> one (a);
        float* const channels[2] { left, right };
        for (float* channel : channels)
            acrossSamples (numSamples, [&] (int i, auto lanes) MLX_INLINE_LAMBDA {
                using L = Lanes<decltype (lanes)>;
                if constexpr (L::count == 1)
                    channel[i] = one.mix (channel[i], a);
                else
                    L::storeUnaligned (wide.mix (L::loadUnaligned (channel + i), L::fill (a)), channel + i);
            });
        float dcL = s.dcLeft, dcR = s.dcRight;
        for (int i = 0; i < numSamples; ++i)
        {
            const float mL = left[i];
            dcL += (mL - dcL) * c.kDc;
            left[i] = (mL - dcL) * one.comp;
            const float mR = right[i];
            dcR += (mR - dcR) * c.kDc;
            right[i] = (mR - dcR) * one.comp;
        }
        s.dcLeft = dcL;
        s.dcRight = dcR;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        s.amount += (c.target - s.amount) * c.kSmooth;
        const float a = s.amount;
        const Curve<float> curve (a);
        const float mL = curve.mix (left[i], a);
        s.dcLeft += (mL - s.dcLeft) * c.kDc;
        left[i] = (mL - s.dcLeft) * curve.comp;
        const float mR = curve.mix (right[i], a);
        s.dcRight += (mR - s.dcRight) * c.kDc;
        right[i] = (mR - s.dcRight) * curve.comp;
    }
}
} // namespace MLX_TARGET
} // namespace mlx::fx
