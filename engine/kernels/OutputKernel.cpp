#include "engine/OutputStage.h"
#include "engine/SoftClip.h"
#include "engine/kernels/EntryPoints.h"
#include "engine/simd/Spans.h"

// The output stage over a chunk, compiled once per instruction set: the glided gains go
// sample by sample (or stand still), the mix, the clipper and the peak across the
// samples in lanes.
namespace mlx::fx
{
inline namespace MLX_TARGET
{
namespace
{
using namespace simd;

constexpr int batch = 64;

// floor for the pump position: a truncation instead of a libm call while the value fits.
MLX_FORCE_INLINE double floorOf (double x) noexcept
{
    if (! (__builtin_fabs (x) < 4.0e18))
        return __builtin_floor (x);
    const double t = (double) (long long) x;
    return t > x ? t - 1.0 : t;
}

MLX_FORCE_INLINE bool glideSettled (float x, float target, float k) noexcept
{
    return bitsOf (x + (target - x) * k) == bitsOf (x);
}

// The clipper lane by lane; a group with every lane below the knee passes as it is.
template <class V>
MLX_FORCE_INLINE V clipLanes (V x) noexcept
{
    using L = Lanes<V>;
    if constexpr (L::count == 1)
    {
        return clipSample (x);
    }
    else
    {
        if (maskBits (atLeast (L::fill (clipKnee), absOf (x))) == (1 << L::count) - 1)
            return x;
        alignas (32) float v[L::slots];
        L::store (x, v);
        for (int k = 0; k < L::count; ++k)
            v[k] = clipSample (v[k]);
        return L::load (v);
    }
}
} // namespace

float mixOutput (const float* const* scratch, float* left, float* right, int numSamples, const OutputChunk& c,
                 float& pumpGainState, float& volumeGainState) noexcept
{
    const float* dryL = scratch[0];
    const float* dryR = scratch[1];
    const float* echoL = scratch[2];
    const float* echoR = scratch[3];
    const float* spaceL = scratch[4];
    const float* spaceR = scratch[5];
    // Every cycle length is a power of two, so this multiply equals the division.
    const double inverseCycle = 1.0 / c.cycle;
    float pumpGain = pumpGainState;
    float volumeGain = volumeGainState;
    const bool pumping = c.depth > 0.0f;
    // Gains at their targets stay there for the chunk.
    const bool steady = ! pumping && glideSettled (pumpGain, 1.0f, c.kPump)
                        && glideSettled (volumeGain, c.volumeTarget, c.kVolume);

    // The peak ignores NaN samples, as a comparison-based maximum does.
    WideLanes peaks = WideLanes::zero();
    float peak = 0.0f;
    const auto addPeak = [&] (auto yL, auto yR) MLX_INLINE_LAMBDA {
        if constexpr (Lanes<decltype (yL)>::count == 1)
            peak = maxOf (absOf (yR), maxOf (absOf (yL), peak));
        else
            peaks = maxOf (absOf (yR), maxOf (absOf (yL), peaks));
    };

    float gains[batch];
    for (int start = 0; start < numSamples; start += batch)
    {
        const int n = numSamples - start < batch ? numSamples - start : batch;
        for (int i = 0; i < n; ++i)
        {
            if (steady)
            {
                gains[i] = pumpGain * volumeGain;
                continue;
            }
            float target = 1.0f;
            if (pumping)
            {
                // Phase in the pump cycle, always 0..1 even before the first beat.
                const double position = (c.time.chunkPpq + (double) (start + i) * c.time.beatsPerSample) * inverseCycle;
                float phase = (float) (position - floorOf (position));
                if (! (phase >= 0.0f && phase <= 1.0f))
                    phase = 1.0f; // no valid musical time: no dip rather than a NaN gain forever
                const float p = phase / 0.6f;
                const float env = 1.0f < p ? 1.0f : p;
                target = 1.0f - c.depth * (1.0f - env) * (1.0f - env);
            }
            pumpGain += (target - pumpGain) * c.kPump;
            volumeGain += (c.volumeTarget - volumeGain) * c.kVolume;
            gains[i] = pumpGain * volumeGain;
        }

        acrossSamples (n, [&] (int i, auto lanes) MLX_INLINE_LAMBDA {
            using L = Lanes<decltype (lanes)>;
            const int at = start + i;
            const auto gain = L::loadUnaligned (gains + i);
            const auto yL = clipLanes ((L::loadUnaligned (dryL + at) + L::loadUnaligned (echoL + at)
                                        + L::loadUnaligned (spaceL + at)) * gain);
            const auto yR = clipLanes ((L::loadUnaligned (dryR + at) + L::loadUnaligned (echoR + at)
                                        + L::loadUnaligned (spaceR + at)) * gain);
            if (right != nullptr)
            {
                L::storeUnaligned (yL, left + at);
                L::storeUnaligned (yR, right + at);
            }
            else
            {
                L::storeUnaligned ((yL + yR) * 0.5f, left + at);
            }
            addPeak (yL, yR);
        });
    }
    pumpGainState = pumpGain;
    volumeGainState = volumeGain;

    alignas (32) float lanePeaks[WideLanes::lanes];
    peaks.store (lanePeaks);
    for (const float lanePeak : lanePeaks)
        peak = maxOf (lanePeak, peak);
    return peak;
}
} // namespace MLX_TARGET
} // namespace mlx::fx
