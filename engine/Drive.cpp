/*
 * Turns the drive percentage into a 0..1 target and one-pole steps for the kernel, which works
 * from the state kept between chunks.
 */
#include "engine/Drive.h"

#include "engine/FxShape.h"

namespace mlx::fx
{
void Drive::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    state = DriveState {};
}

void Drive::process (float* left, float* right, int numSamples, float driveParam) noexcept
{
    const float d = juce::jlimit (0.0f, 1.0f, driveParam * 0.01f);
    const float sr = (float) sampleRate;
    const float aSmooth = glideCoef (0.02f, sr);
    const float aDc = cornerCoef (8.0f, sr);

    // Both must be near zero: with only the target there, the fade-out still has to run.
    if (d < 0.0001f && state.amount < 0.0001f)
    {
        state.amount = 0.0f;
        return;
    }
    kernels->runDrive (state, { d, 1.0f - aSmooth, 1.0f - aDc }, left, right, numSamples);
}
} // namespace mlx::fx
