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
// The wet signal is saturated at 1.3 times its level and the mix keeps the level:
// (dry + mix x wet) / (1 + 0.45 mix).
constexpr float chorusDrive = 1.3f, chorusWetLoss = 0.45f;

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

    // In batches: first the glides, the sweep and the read distances, then the lines.
    constexpr int batch = 64;
    float distL[batch], distR[batch], mixes[batch];
    float cur[4] { current[0], current[1], current[2], current[3] };
    float ph = phase;
    // Lanes: left, right (the upper two idle): the two channels' wet paths side by side.
    using simd::F4;
    F4 stage1 = F4::set (tone[0], tone[2], 0.0f, 0.0f);
    F4 stage2 = F4::set (tone[1], tone[3], 0.0f, 0.0f);
    const F4 kTone = F4::fill (1.0f - aTone);
    int wL = leftWrite, wR = rightWrite;
    const float kSet = 1.0f - aSet;

    for (int start = 0; start < numSamples; start += batch)
    {
        const int n = std::min (batch, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < 4; ++j)
                cur[j] += (target[j] - cur[j]) * kSet;

            ph += cur[2] / sr;
            if (ph >= 1.0f)
                ph -= 1.0f;
            const float tri = 1.0f - 4.0f * std::abs (ph - 0.5f);

            // The right line sweeps against the left.
            distL[i] = juce::jlimit (1.0f, maxL, (cur[0] + tri * cur[1]) * k);
            distR[i] = juce::jlimit (1.0f, maxR, (cur[0] - tri * cur[1]) * k);
            mixes[i] = cur[3];
        }

        float* const outL = left + start;
        float* const outR = right + start;
        for (int i = 0; i < n; ++i)
        {
            const float xL = outL[i];
            const float xR = outR[i];
            lineL[wL] = xL;
            wL = (wL + 1) & leftMask;
            lineR[wR] = xR;
            wR = (wR + 1) & rightMask;
            // The wet lines darkened by two poles, gently saturated and mixed with the dry pair.
            const F4 wet = F4::set (readBehind (lineL, leftMask, wL, distL[i]), readBehind (lineR, rightMask, wR, distR[i]),
                                    0.0f, 0.0f);
            stage1 = stage1 + (wet - stage1) * kTone;
            stage2 = stage2 + (stage1 - stage2) * kTone;
            const F4 shaped = simd::saturate (F4::fill (chorusDrive) * stage2);
            const F4 mix = F4::fill (mixes[i]);
            const F4 y = (F4::set (xL, xR, 0.0f, 0.0f) + mix * (shaped / F4::fill (chorusDrive)))
                         / (F4::fill (1.0f) + F4::fill (chorusWetLoss) * mix);
            alignas (16) float out[4];
            y.store (out);
            outL[i] = out[0];
            outR[i] = out[1];
        }
    }
    for (int j = 0; j < 4; ++j)
        current[j] = cur[j];
    phase = ph;
    alignas (16) float first[4], second[4];
    stage1.store (first);
    stage2.store (second);
    tone[0] = first[0];
    tone[1] = second[0];
    tone[2] = first[1];
    tone[3] = second[1];
    leftWrite = wL;
    rightWrite = wR;
}
} // namespace mlx::fx
