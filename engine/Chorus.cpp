/*
 * Sets up the chorus lines and, for each chunk, turns the chosen mode into targets and
 * coefficients for the vector kernel, which does the audio work on the kept state. prepare must
 * run before process, as it allocates the lines.
 */
#include "engine/Chorus.h"

#include "engine/FxShape.h"

namespace mlx::fx
{
const std::array<ChorusMode, 4>& chorusModes()
{
    // The first row differs from the second only in its mix, so switching between them leaves the
    // sweep alone.
    static const std::array<ChorusMode, 4> modes { {
        { 3.5f, 1.6f, 0.513f, 0.0f },
        { 3.5f, 1.6f, 0.513f, 1.0f },
        { 3.5f, 1.9f, 0.863f, 1.0f },
        { 3.3f, 0.28f, 9.0f, 1.0f },
    } };
    return modes;
}

void Chorus::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const int size = lineSize (0.03, newSampleRate, 16);
    lineLeft.allocate (size + 3);
    lineRight.allocate (size + 3);
    state = ChorusState {};
    state.lineLeft = lineLeft.data;
    state.lineRight = lineRight.data;
    // Masking with size - 1 wraps correctly only for a power of two.
    state.leftMask = state.rightMask = size - 1;
    state.silentRun = size; // freshly zeroed
}

void Chorus::process (float* left, float* right, int numSamples, float chorusParam) noexcept
{
    const int c = roundChoice (chorusParam);
    const auto& row = chorusModes()[(size_t) (c >= 1 && c <= 3 ? c : 0)];
    ChorusChunk chunk { { row.delayMs, row.depthMs, row.rateHz, row.mix }, 0.0f, 0.0f, 0.0f, 0.0f };

    // The first chunk after prepare starts at its targets instead of gliding there.
    if (state.current[0] < 0.0f)
        for (int j = 0; j < 4; ++j)
            state.current[j] = chunk.target[j];

    chunk.sr = (float) sampleRate;
    chunk.k = chunk.sr / 1000.0f;
    chunk.kTone = 1.0f - cornerCoef (7500.0f, chunk.sr);
    chunk.kSet = 1.0f - glideCoef (0.03f, chunk.sr);
    kernels->runChorus (state, chunk, left, right, numSamples);
}
} // namespace mlx::fx
