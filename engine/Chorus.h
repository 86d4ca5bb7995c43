#pragma once

#include <array>

#include "engine/Kernels.h"
#include "engine/SampleMemory.h"

// Feed-forward stereo chorus on the dry pair: two modulated delay lines moving
// against each other, darkened and gently saturated. "OFF" passes bit-exactly
// while the lines keep being written, so switching on again has no gap.
namespace mlx::fx
{
struct ChorusMode
{
    float delayMs, depthMs, rateHz, mix;
};

// Rows "OFF", "I", "II", "I+II".
const std::array<ChorusMode, 4>& chorusModes();

// The chorus's lines and what it keeps from sample to sample. Each line repeats its
// first three samples past its end, so four neighbours are read without wrapping.
struct ChorusState
{
    float* lineLeft = nullptr;
    int leftMask = 0;
    int leftWrite = 0;
    float* lineRight = nullptr;
    int rightMask = 0;
    int rightWrite = 0;
    float phase = 0.0f;
    float current[4] { -1.0f, 0.0f, 0.0f, 0.0f }; // delay ms, depth ms, rate Hz, mix; delay < 0: not yet set
    float tone[4] {};                             // left stage 1, left stage 2, right stage 1, right stage 2
    // Zeros written into the lines since the last sound, up to the longer line: once it
    // covers both, a silent chunk reads only zeros.
    int silentRun = 0;
    bool rested = false; // the last chunk took the silent shortcut
};

// What a chunk fixes: the targets of `current` and the rates and one-pole steps.
struct ChorusChunk
{
    float target[4];
    float sr, k, kTone, kSet;
};

class Chorus
{
public:
    void prepare (double sampleRate);

    // prepareToPlay: which copy of the vector kernels runs the chorus.
    void setKernels (const mlx::Kernels& k) noexcept { kernels = &k; }

    // In place on the dry pair; chorusParam is the "chorus" choice value.
    void process (float* left, float* right, int numSamples, float chorusParam) noexcept;

    // True when the last chunk found input, lines and tone filters silent and only moved
    // the glides, the sweep and the write positions on.
    bool lastChunkRested() const noexcept { return state.rested; }

private:
    double sampleRate = 44100.0;
    SampleMemory lineLeft;
    SampleMemory lineRight;
    ChorusState state;
    const mlx::Kernels* kernels = &mlx::kernelsFor (mlx::simd::hostLevel());
};
} // namespace mlx::fx
