#pragma once

#include <array>

#include "core/ParamValues.h"
#include "engine/Kernels.h"

// The last step of a chunk: sums dry, echo and space, applies the tempo-locked
// pump and the volume, soft-clips and folds to mono when the host has one channel.
namespace mlx
{
// Quarter notes per pump cycle, by "pump_rate" choice.
const std::array<float, 3>& pumpRateBeats();
} // namespace mlx

namespace mlx::fx
{
struct OutputSettings
{
    float pump = 0.0f;     // "pump" %
    float pumpRate = 0.0f; // "pump_rate" choice
    float volumeDb = 0.0f; // "volume" dB

    static OutputSettings from (const mlx::ParamValues& snapshot) noexcept;
};

// Where the chunk sits in musical time, for the pump.
struct ChunkTime
{
    double chunkPpq = 0.0;
    double beatsPerSample = 0.0;
};

// What a chunk fixes: the pump's depth and cycle (quarter notes), where the chunk sits,
// the glides' steps (1 - coefficient) and the volume's gain.
struct OutputChunk
{
    float depth;
    double cycle;
    ChunkTime time;
    float kPump, kVolume, volumeTarget;
};

// The amplitude of a volume in dB; preparation starts the glide here.
float volumeGainFor (float volumeDb) noexcept;

// Continuous with slope 1 at the 0.85 knee, never above 1 in magnitude.
float softClip (float x) noexcept;

// Mixes the six scratch channels (0/1 dry, 2/3 echo, 4/5 space) into left and, when
// not null, right; with right null the stereo result is folded to mono. Returns the
// chunk's peak after the clipper (before the fold). pumpGain and volumeGain are the
// processor's glided gains, carried across chunks.
float renderOutput (const float* const* scratch, float* left, float* right, int numSamples,
                    const OutputSettings& settings, ChunkTime time, double sampleRate,
                    float& pumpGain, float& volumeGain) noexcept;

// The same with a given copy of the vector kernels.
float renderOutput (const mlx::Kernels& kernels, const float* const* scratch, float* left, float* right,
                    int numSamples, const OutputSettings& settings, ChunkTime time, double sampleRate,
                    float& pumpGain, float& volumeGain) noexcept;
} // namespace mlx::fx
