#include "engine/Chorus.h"

#include "engine/FxShape.h"

namespace mlx::fx
{
const std::array<ChorusMode, 4>& chorusModes()
{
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
    lineLeft.assign ((size_t) size, 0.0f);
    lineRight.assign ((size_t) size, 0.0f);
    leftMask = rightMask = size - 1;
    leftWrite = rightWrite = 0;
    phase = 0.0f;
    current[0] = -1.0f;
    for (auto& t : tone)
        t = 0.0f;
}

namespace
{
// Reads d samples behind the newest sample (the one just before `write`).
inline float readBehind (const float* line, int mask, int write, float d) noexcept
{
    const int i = (int) d;
    const float f = d - (float) i;
    const int newest = write - 1;
    const float p0 = line[(newest - i + 1) & mask];
    const float p1 = line[(newest - i) & mask];
    const float p2 = line[(newest - i - 1) & mask];
    const float p3 = line[(newest - i - 2) & mask];
    return catmullRom (p0, p1, p2, p3, f);
}
} // namespace

void Chorus::process (float* left, float* right, int numSamples, float chorusParam) noexcept
{
    const int c = roundChoice (chorusParam);
    const auto& row = chorusModes()[(size_t) (c >= 1 && c <= 3 ? c : 0)];
    const float target[4] { row.delayMs, row.depthMs, row.rateHz, row.mix };

    if (current[0] < 0.0f)
        for (int j = 0; j < 4; ++j)
            current[j] = target[j];

    float* const lineL = lineLeft.data();
    float* const lineR = lineRight.data();

    if (target[3] == 0.0f && current[3] < 0.0001f)
    {
        current[3] = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            lineL[leftWrite] = left[i];
            leftWrite = (leftWrite + 1) & leftMask;
            lineR[rightWrite] = right[i];
            rightWrite = (rightWrite + 1) & rightMask;
        }
        return;
    }

    const float sr = (float) sampleRate;
    const float k = sr / 1000.0f;
    const float aTone = cornerCoef (7500.0f, sr);
    const float aSet = glideCoef (0.03f, sr);
    const float maxL = (float) (leftMask - 6);
    const float maxR = (float) (rightMask - 6);

    for (int i = 0; i < numSamples; ++i)
    {
        for (int j = 0; j < 4; ++j)
            current[j] += (target[j] - current[j]) * (1.0f - aSet);

        phase += current[2] / sr;
        if (phase >= 1.0f)
            phase -= 1.0f;
        const float tri = 1.0f - 4.0f * std::abs (phase - 0.5f);

        const float xL = left[i];
        const float xR = right[i];
        lineL[leftWrite] = xL;
        leftWrite = (leftWrite + 1) & leftMask;
        lineR[rightWrite] = xR;
        rightWrite = (rightWrite + 1) & rightMask;

        // The right line sweeps against the left.
        const float dL = juce::jlimit (1.0f, maxL, (current[0] + tri * current[1]) * k);
        const float dR = juce::jlimit (1.0f, maxR, (current[0] - tri * current[1]) * k);
        float wetL = readBehind (lineL, leftMask, leftWrite, dL);
        float wetR = readBehind (lineR, rightMask, rightWrite, dR);

        tone[0] += (wetL - tone[0]) * (1.0f - aTone);
        tone[1] += (tone[0] - tone[1]) * (1.0f - aTone);
        tone[2] += (wetR - tone[2]) * (1.0f - aTone);
        tone[3] += (tone[2] - tone[3]) * (1.0f - aTone);
        wetL = shape (1.3f * tone[1]) / 1.3f;
        wetR = shape (1.3f * tone[3]) / 1.3f;

        const float mix = current[3];
        const float norm = 1.0f + 0.45f * mix;
        left[i] = (xL + mix * wetL) / norm;
        right[i] = (xR + mix * wetR) / norm;
    }
}
} // namespace mlx::fx
