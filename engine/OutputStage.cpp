/*
 * Turns a chunk's output settings into the constants the mixing kernel needs and leaves the sample
 * loop to that kernel. The shorter renderOutput picks the kernels for the host's SIMD level and
 * calls the longer one, which fills an OutputChunk. The two gains go through by reference, so each
 * chunk's glide can start where the last one ended.
 */
#include "engine/OutputStage.h"

#include "core/ParamIndex.h"
#include "engine/FxShape.h"
#include "engine/SoftClip.h"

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
    // The factor 0.05 is 1/20, the amplitude rule for decibels: 0 dB gives 1 and -20 dB gives 0.1.
    return std::pow (10.0f, volumeDb * 0.05f);
}

float softClip (float x) noexcept
{
    return clipSample (x);
}

float renderOutput (const float* const* scratch, float* left, float* right, int numSamples,
                    const OutputSettings& settings, ChunkTime time, double sampleRate,
                    float& pumpGain, float& volumeGain) noexcept
{
    return renderOutput (mlx::kernelsFor (mlx::simd::hostLevel()), scratch, left, right, numSamples, settings, time,
                         sampleRate, pumpGain, volumeGain);
}

float renderOutput (const mlx::Kernels& kernels, const float* const* scratch, float* left, float* right,
                    int numSamples, const OutputSettings& settings, ChunkTime time, double sampleRate,
                    float& pumpGain, float& volumeGain) noexcept
{
    const float sr = (float) sampleRate;
    OutputChunk chunk;
    // The depth tops out at 0.85: a pump of 50 % gives 0.425.
    chunk.depth = settings.pump * 0.01f * 0.85f;
    // The clamp keeps the index inside the three-entry table.
    chunk.cycle = pumpRateBeats()[(size_t) juce::jlimit (0, 2, roundChoice (settings.pumpRate))];
    chunk.time = time;
    chunk.kPump = 1.0f - glideCoef (0.002f, sr);
    chunk.kVolume = 1.0f - glideCoef (0.02f, sr);
    chunk.volumeTarget = volumeGainFor (settings.volumeDb);
    return kernels.mixOutput (scratch, left, right, numSamples, chunk, pumpGain, volumeGain);
}
} // namespace mlx::fx
