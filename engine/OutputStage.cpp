#include "engine/OutputStage.h"

#include "core/ParamIndex.h"
#include "engine/FxShape.h"

namespace mlx
{
const std::array<float, 3>& pumpRateBeats()
{
    static const std::array<float, 3> beats { 1.0f, 0.5f, 2.0f };
    return beats;
}
} // namespace mlx

namespace mlx::fx
{
OutputSettings OutputSettings::from (const mlx::ParamValues& p) noexcept
{
    return { p[mlx::pPump], p[mlx::pPumpRate], p[mlx::pVolume] };
}

float volumeGainFor (float volumeDb) noexcept
{
    return std::pow (10.0f, volumeDb * 0.05f);
}

// tanh rounds to exactly 1 in float from here on (checked by a test), so the call is skipped.
constexpr float tanhSaturated = 9.5f;

float softClip (float x) noexcept
{
    const float m = std::abs (x);
    if (m <= 0.85f)
        return x;
    const float a = (m - 0.85f) / 0.15f;
    const float y = 0.85f + 0.15f * (a >= tanhSaturated ? 1.0f : std::tanh (a));
    return x < 0.0f ? -y : y;
}

namespace
{
// floor for the pump position: a truncation instead of a libm call while the value fits.
inline double floorOf (double x) noexcept
{
    if (! (std::abs (x) < 4.0e18))
        return std::floor (x);
    const double t = (double) (long long) x;
    return t > x ? t - 1.0 : t;
}

template <bool pumping, bool stereo>
float mixChunk (const float* const* scratch, float* left, float* right, int numSamples, float depth,
                double cycle, ChunkTime time, float aPump, float aVolume, float volumeTarget,
                float& pumpGainState, float& volumeGainState) noexcept
{
    const float* dryL = scratch[0];
    const float* dryR = scratch[1];
    const float* echoL = scratch[2];
    const float* echoR = scratch[3];
    const float* spaceL = scratch[4];
    const float* spaceR = scratch[5];
    const float kPump = 1.0f - aPump;
    const float kVolume = 1.0f - aVolume;
    // Every cycle length is a power of two, so this multiply equals the division.
    const double inverseCycle = 1.0 / cycle;
    float pumpGain = pumpGainState;
    float volumeGain = volumeGainState;

    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        float target = 1.0f;
        if constexpr (pumping)
        {
            // Phase in the pump cycle, always 0..1 even before the first beat.
            const double position = (time.chunkPpq + (double) i * time.beatsPerSample) * inverseCycle;
            float phase = (float) (position - floorOf (position));
            if (! (phase >= 0.0f && phase <= 1.0f))
                phase = 1.0f; // no valid musical time: no dip rather than a NaN gain forever
            const float env = juce::jmin (phase / 0.6f, 1.0f);
            target = 1.0f - depth * (1.0f - env) * (1.0f - env);
        }

        pumpGain += (target - pumpGain) * kPump;
        volumeGain += (volumeTarget - volumeGain) * kVolume;
        const float gain = pumpGain * volumeGain;

        const float yL = softClip ((dryL[i] + echoL[i] + spaceL[i]) * gain);
        const float yR = softClip ((dryR[i] + echoR[i] + spaceR[i]) * gain);

        if constexpr (stereo)
        {
            left[i] = yL;
            right[i] = yR;
        }
        else
        {
            left[i] = (yL + yR) * 0.5f;
        }
        peak = juce::jmax (peak, std::abs (yL), std::abs (yR));
    }
    pumpGainState = pumpGain;
    volumeGainState = volumeGain;
    return peak;
}
} // namespace

float renderOutput (const float* const* scratch, float* left, float* right, int numSamples,
                    const OutputSettings& settings, ChunkTime time, double sampleRate,
                    float& pumpGain, float& volumeGain) noexcept
{
    const float sr = (float) sampleRate;
    const float depth = settings.pump * 0.01f * 0.85f;
    const double cycle = pumpRateBeats()[(size_t) juce::jlimit (0, 2, roundChoice (settings.pumpRate))];
    const float aPump = glideCoef (0.002f, sr);
    const float aVolume = glideCoef (0.02f, sr);
    const float volumeTarget = volumeGainFor (settings.volumeDb);

    const bool pumping = depth > 0.0f;
    if (right != nullptr)
        return pumping ? mixChunk<true, true> (scratch, left, right, numSamples, depth, cycle, time, aPump, aVolume, volumeTarget, pumpGain, volumeGain)
                       : mixChunk<false, true> (scratch, left, right, numSamples, depth, cycle, time, aPump, aVolume, volumeTarget, pumpGain, volumeGain);
    return pumping ? mixChunk<true, false> (scratch, left, right, numSamples, depth, cycle, time, aPump, aVolume, volumeTarget, pumpGain, volumeGain)
                   : mixChunk<false, false> (scratch, left, right, numSamples, depth, cycle, time, aPump, aVolume, volumeTarget, pumpGain, volumeGain);
}
} // namespace mlx::fx
