#pragma once

#include "engine/Kernels.h"

// Asymmetric soft drive on the dry pair, faded in and out by its own amount and
// followed by an 8 Hz DC blocker. Bypassed bit-exactly while off and settled.
namespace mlx::fx
{
// What the drive keeps from sample to sample.
struct DriveState
{
    float amount = 0.0f; // smoothed drive amount 0..1
    float dcLeft = 0.0f, dcRight = 0.0f;
};

// What a chunk fixes: the amount's target and the one-pole steps (1 - coefficient).
struct DriveChunk
{
    float target, kSmooth, kDc;
};

class Drive
{
public:
    void prepare (double sampleRate);

    // prepareToPlay: which copy of the vector kernels runs the drive.
    void setKernels (const mlx::Kernels& k) noexcept { kernels = &k; }

    // In place on the dry pair; driveParam is the "drive" value in percent.
    void process (float* left, float* right, int numSamples, float driveParam) noexcept;

    float currentAmount() const noexcept { return state.amount; }

private:
    double sampleRate = 44100.0;
    DriveState state;
    const mlx::Kernels* kernels = &mlx::kernelsFor (mlx::simd::hostLevel());
};
} // namespace mlx::fx
