#include "engine/Chorus.h"

#include "engine/FxShape.h"

#include <emmintrin.h>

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

    // In batches: first the glides, the sweep and the read distances, then the lines.
    constexpr int batch = 64;
    float distL[batch], distR[batch], mixes[batch];
    float cur[4] { current[0], current[1], current[2], current[3] };
    float ph = phase;
    __m128 stage1 = _mm_setr_ps (tone[0], tone[2], 0.0f, 0.0f);
    __m128 stage2 = _mm_setr_ps (tone[1], tone[3], 0.0f, 0.0f);
    const __m128 kTone4 = _mm_set1_ps (1.0f - aTone);
    const __m128 drive = _mm_set1_ps (1.3f);
    const __m128 three = _mm_set1_ps (3.0f);
    const __m128 minusThree = _mm_set1_ps (-3.0f);
    const __m128 twentySeven = _mm_set1_ps (27.0f);
    const __m128 nine = _mm_set1_ps (9.0f);
    const __m128 one = _mm_set1_ps (1.0f);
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

            // Lanes: left, right; shape() and the mix in the same order of operations.
            const __m128 wet = _mm_setr_ps (readBehind (lineL, leftMask, wL, distL[i]),
                                            readBehind (lineR, rightMask, wR, distR[i]), 0.0f, 0.0f);
            stage1 = _mm_add_ps (stage1, _mm_mul_ps (_mm_sub_ps (wet, stage1), kTone4));
            stage2 = _mm_add_ps (stage2, _mm_mul_ps (_mm_sub_ps (stage1, stage2), kTone4));
            const __m128 v = _mm_min_ps (three, _mm_max_ps (minusThree, _mm_mul_ps (drive, stage2)));
            const __m128 v2 = _mm_mul_ps (v, v);
            const __m128 shaped = _mm_div_ps (_mm_mul_ps (v, _mm_add_ps (twentySeven, v2)),
                                              _mm_add_ps (twentySeven, _mm_mul_ps (nine, v2)));
            const __m128 mix = _mm_set1_ps (mixes[i]);
            const __m128 norm = _mm_add_ps (one, _mm_mul_ps (_mm_set1_ps (0.45f), mix));
            const __m128 y = _mm_div_ps (_mm_add_ps (_mm_setr_ps (xL, xR, 0.0f, 0.0f), _mm_mul_ps (mix, _mm_div_ps (shaped, drive))), norm);
            outL[i] = _mm_cvtss_f32 (y);
            outR[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }
    }
    for (int j = 0; j < 4; ++j)
        current[j] = cur[j];
    phase = ph;
    alignas (16) float states[2][4];
    _mm_store_ps (states[0], stage1);
    _mm_store_ps (states[1], stage2);
    tone[0] = states[0][0];
    tone[1] = states[1][0];
    tone[2] = states[0][1];
    tone[3] = states[1][1];
    leftWrite = wL;
    rightWrite = wR;
}
} // namespace mlx::fx
