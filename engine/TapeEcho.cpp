#include "engine/TapeEcho.h"

#include "core/ParamIndex.h"
#include "engine/FxShape.h"

#include <emmintrin.h>

namespace mlx
{
const std::array<float, 8>& echoTimeBeats()
{
    static const std::array<float, 8> beats { 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 2.0f / 3.0f, 1.0f, 1.5f, 2.0f };
    return beats;
}
} // namespace mlx

namespace mlx::fx
{
namespace
{
// Bit j switches head j + 1 on, by "echo_heads" choice.
constexpr int headMasks[7] { 1, 2, 4, 3, 6, 5, 7 };

void setRotation (float* rotation, double w)
{
    rotation[0] = (float) std::cos (w);
    rotation[1] = (float) std::sin (w);
}

inline void rotate (float* p, const float* r) noexcept
{
    const float c = p[0] * r[0] - p[1] * r[1];
    const float s = p[0] * r[1] + p[1] * r[0];
    p[0] = c;
    p[1] = s;
}

// Four lanes of catmullRom, in the same order of operations.
inline __m128 catmullRom4 (__m128 p0, __m128 p1, __m128 p2, __m128 p3, __m128 f) noexcept
{
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 a = _mm_mul_ps (half, _mm_sub_ps (p2, p0));
    const __m128 b = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (p0, _mm_mul_ps (_mm_set1_ps (2.5f), p1)), _mm_mul_ps (_mm_set1_ps (2.0f), p2)),
                                 _mm_mul_ps (half, p3));
    const __m128 c = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (p1, p2)), _mm_mul_ps (half, _mm_sub_ps (p3, p0)));
    return _mm_add_ps (p1, _mm_mul_ps (f, _mm_add_ps (a, _mm_mul_ps (f, _mm_add_ps (b, _mm_mul_ps (f, c))))));
}

// Four cubic reads d samples behind the write position (d already within 1..mask - 6).
// Each lane's four points sit side by side thanks to the repeated tape start.
inline __m128 readTape4 (const float* t, int w, int mask, __m128 d) noexcept
{
    const __m128i i = _mm_cvttps_epi32 (d);
    const __m128 f = _mm_sub_ps (d, _mm_cvtepi32_ps (i));
    alignas (16) int k[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (k), _mm_and_si128 (_mm_sub_epi32 (_mm_set1_epi32 (w - 3), i), _mm_set1_epi32 (mask)));
    __m128 r0 = _mm_loadu_ps (t + k[0]);
    __m128 r1 = _mm_loadu_ps (t + k[1]);
    __m128 r2 = _mm_loadu_ps (t + k[2]);
    __m128 r3 = _mm_loadu_ps (t + k[3]);
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3); // oldest point first
    return catmullRom4 (r3, r2, r1, r0, f);
}

bool allZero (const float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}

void renormalise (float* p) noexcept
{
    const float length = std::sqrt (p[0] * p[0] + p[1] * p[1]);
    if (length > 0.0f)
    {
        p[0] /= length;
        p[1] /= length;
    }
    else
    {
        p[0] = 1.0f;
        p[1] = 0.0f;
    }
}
} // namespace

TapeEcho::Settings TapeEcho::settingsFrom (const mlx::ParamValues& p) noexcept
{
    return { p[mlx::pEchoSend], p[mlx::pEchoTime], p[mlx::pEchoHeads], p[mlx::pEchoFeedback],
             p[mlx::pEchoTone], p[mlx::pEchoWow], p[mlx::pEchoWidth] };
}

void TapeEcho::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    maxTime = 2.5f;

    // Head 3 reads three times the longest echo time, plus wow, width and margin.
    const int size = lineSize (7.755, newSampleRate, 72);
    tape.assign ((size_t) size + 3, 0.0f);
    mask = size - 1;

    run = Running {};
    run.phasor2[0] = 0.2674989f;
    run.phasor2[1] = 0.9635582f;
    run.phasor3[0] = 0.9210610f;
    run.phasor3[1] = 0.3894183f;
    setRotation (rotation1, 3.4557521 / newSampleRate);
    setRotation (rotation2, 7.1 / newSampleRate);
    setRotation (rotation3, 39.584068 / newSampleRate);

    random.setSeed (7);
    driftPeriod = juce::jmax (1, (int) (newSampleRate / 0.7));
    driftCoef = (float) (1.0 - std::exp (-1.0 / (0.7142857 * newSampleRate)));
    phasorCount = 0;
    silentRun = size; // freshly zeroed
    rested = false;
}

bool TapeEcho::filterStatesAreZero() const noexcept
{
    bool any = run.inputLow != 0.0f || run.writeDc != 0.0f || run.loopHigh != 0.0f;
    for (int j = 0; j < 2; ++j)
        any = any || run.loopTone[j] != 0.0f || run.loopBump[j] != 0.0f;
    for (int j = 0; j < 4; ++j)
        any = any || run.outTone[j] != 0.0f || run.outBump[j] != 0.0f;
    return ! any;
}

// Once per chunk: lets dead tails reach exact zero (see tailFloor).
void TapeEcho::snapTinyStates() noexcept
{
    snapTiny (run.inputLow);
    snapTiny (run.writeDc);
    snapTiny (run.loopHigh);
    snapTiny (run.loopTone, 2);
    snapTiny (run.loopBump, 2);
    snapTiny (run.outTone, 4);
    snapTiny (run.outBump, 4);
}

void TapeEcho::process (float* left, float* right, int numSamples, const Settings& s, double bpm) noexcept
{
    const float send = s.send * 0.01f;
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] *= send;
        right[i] *= send;
    }

    const int timeIndex = juce::jlimit (0, 7, roundChoice (s.time));
    float targetTime = (float) (echoTimeBeats()[(size_t) timeIndex] * 60.0 / bpm);
    targetTime = juce::jmin (maxTime, targetTime); // a bad tempo (NaN, infinite) lands on the cap
    if (targetTime < 0.01f)
        targetTime = 0.01f;

    const int headMask = juce::jlimit (1, 7, headMasks[juce::jlimit (0, 6, roundChoice (s.heads))]);
    int count = 0;
    for (int j = 0; j < 3; ++j)
        count += (headMask >> j) & 1;
    const float g = 1.0f / std::sqrt ((float) count);
    float targetGains[3];
    for (int j = 0; j < 3; ++j)
        targetGains[j] = ((headMask >> j) & 1) != 0 ? g : 0.0f;

    const float targetFeedback = s.feedback * 0.01f;
    const float targetTone = s.tone * 0.01f;
    const float targetWow = s.wow * 0.01f;
    const float targetWidth = s.width * 0.01f;

    if (run.time < 0.0f)
    {
        run.time = targetTime;
        run.feedback = targetFeedback;
        run.wow = targetWow;
        run.width = targetWidth;
        for (int j = 0; j < 3; ++j)
            run.headGains[j] = targetGains[j];
    }

    constexpr float quarterPi = juce::MathConstants<float>::pi * 0.25f;
    const float spread = juce::jlimit (0.0f, 1.0f, targetWidth) * 0.6f;
    const float angles[3] { (1.0f - spread) * quarterPi, (1.0f + spread) * quarterPi, quarterPi };
    float panL[3], panR[3];
    for (int j = 0; j < 3; ++j)
    {
        panL[j] = juce::MathConstants<float>::sqrt2 * std::cos (angles[j]);
        panR[j] = juce::MathConstants<float>::sqrt2 * std::sin (angles[j]);
    }

    const float sr = (float) sampleRate;
    const float tc = juce::jlimit (0.0f, 1.0f, targetTone);
    const float aTone = cornerCoef (2200.0f + 6800.0f * tc * tc, sr);
    const float aSet = glideCoef (0.03f, sr);
    const float aTime = glideCoef (0.35f, sr);
    const float aHead = glideCoef (0.02f, sr);
    const float a45 = cornerCoef (45.0f, sr);
    const float a8 = cornerCoef (8.0f, sr);
    const float a110 = cornerCoef (110.0f, sr);
    const float a180 = cornerCoef (180.0f, sr);
    const float a70 = cornerCoef (70.0f, sr);
    const float maxDistance = (float) (mask - 6);
    const float shapedBias = shape (0.04f);
    const float sqrtHead[3] { 1.0f, std::sqrt (2.0f), std::sqrt (3.0f) };
    const __m128 heads12 = _mm_setr_ps (1.0f, 1.0f, 2.0f, 2.0f);
    const __m128 heads3 = _mm_set1_ps (3.0f);
    const __m128 spread12 = _mm_setr_ps (0.0f, sqrtHead[0], 0.0f, sqrtHead[1]);
    const __m128 spread3 = _mm_setr_ps (0.0f, sqrtHead[2], 0.0f, sqrtHead[2]);
    const __m128 one4 = _mm_set1_ps (1.0f);
    const __m128 maxDistance4 = _mm_set1_ps (maxDistance);
    float* const t = tape.data();

    Running r = run; // in locals for the chunk, so it stays in registers

    // Glides, wow and flutter move one sample on whether or not the tape carries sound.
    const auto moveOneSample = [&]
    {
        r.feedback += (targetFeedback - r.feedback) * (1.0f - aSet);
        r.wow += (targetWow - r.wow) * (1.0f - aSet);
        r.width += (targetWidth - r.width) * (1.0f - aSet);
        r.time += (targetTime - r.time) * (1.0f - aTime);
        for (int j = 0; j < 3; ++j)
            r.headGains[j] += (targetGains[j] - r.headGains[j]) * (1.0f - aHead);

        rotate (r.phasor1, rotation1);
        rotate (r.phasor2, rotation2);
        if (r.driftCountdown < 2)
        {
            r.driftCountdown = random.nextInt (driftPeriod) + driftPeriod / 2;
            r.driftTarget = 2.0f * random.nextFloat() - 1.0f;
        }
        else
        {
            --r.driftCountdown;
        }
        r.drift += (r.driftTarget - r.drift) * driftCoef;
        rotate (r.phasor3, rotation3);
    };

    // A silent tape and silent filters with silent input give exactly zero output and
    // write zeros, so only what moves regardless of signal needs advancing.
    const int size = mask + 1;
    const bool inputSilent = allZero (left, numSamples) && allZero (right, numSamples);
    rested = inputSilent && ! alwaysFullPath && silentRun >= size && filterStatesAreZero();
    if (rested)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            moveOneSample();
        }
        r.writeIndex = (r.writeIndex + numSamples) & mask;
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
    }

    const int fullSamples = rested ? 0 : numSamples;
    // In batches: first the motion and the read distances, then (when no read reaches a
    // sample the batch itself writes) all the tape reads, then the filters and writes.
    __m128 toneFirst = _mm_setr_ps (r.outTone[0], r.outTone[1], 0.0f, 0.0f);
    __m128 toneSecond = _mm_setr_ps (r.outTone[2], r.outTone[3], 0.0f, 0.0f);
    __m128 bumps = _mm_loadu_ps (r.outBump);
    const __m128 kTone4 = _mm_set1_ps (1.0f - aTone);
    const __m128 kBump4 = _mm_setr_ps (1.0f - a180, 1.0f - a180, 1.0f - a70, 1.0f - a70);
    constexpr int batch = 64;
    alignas (16) float distances[batch][8];
    alignas (16) float tapBatch[batch][8];
    float gainBatch[batch][3];
    float feedbackBatch[batch];
    for (int start = 0; start < fullSamples; start += batch)
    {
        const int n = std::min (batch, fullSamples - start);
        __m128 nearest = maxDistance4;
        for (int i = 0; i < n; ++i)
        {
            moveOneSample();
            const float w = juce::jmax (0.0f, r.wow);
            const float mod = 1.0f + w * std::sqrt (w) * (0.004f * r.phasor1[1] + 0.0018f * r.phasor2[1] + 0.0028f * r.drift + 0.0006f * r.phasor3[1]);

            const float base = r.time * sr * mod;
            const float offset = r.width * 0.006f * sr;

            // Lanes: head 1 left, right, head 2 left, right; then head 3 left, right (twice).
            // A left lane adds 0, and so does a right one without width: tapR = tapL.
            const __m128 base4 = _mm_set1_ps (base);
            const __m128 offset4 = offset > 0.5f ? _mm_set1_ps (offset) : _mm_setzero_ps();
            const __m128 d12 = _mm_min_ps (maxDistance4, _mm_max_ps (one4, _mm_add_ps (_mm_mul_ps (heads12, base4), _mm_mul_ps (spread12, offset4))));
            const __m128 d3 = _mm_min_ps (maxDistance4, _mm_max_ps (one4, _mm_add_ps (_mm_mul_ps (heads3, base4), _mm_mul_ps (spread3, offset4))));
            _mm_store_ps (distances[i], d12);
            _mm_store_ps (distances[i] + 4, d3);
            nearest = _mm_min_ps (nearest, _mm_min_ps (d12, d3));
            for (int j = 0; j < 3; ++j)
                gainBatch[i][j] = r.headGains[j];
            feedbackBatch[i] = r.feedback;
        }

        alignas (16) float lanes[4];
        _mm_store_ps (lanes, nearest);
        const bool readAhead = std::min (std::min (lanes[0], lanes[1]), std::min (lanes[2], lanes[3])) >= (float) n;
        if (readAhead)
        {
            for (int i = 0; i < n; ++i)
            {
                _mm_store_ps (tapBatch[i], readTape4 (t, r.writeIndex + i, mask, _mm_load_ps (distances[i])));
                _mm_store_ps (tapBatch[i] + 4, readTape4 (t, r.writeIndex + i, mask, _mm_load_ps (distances[i] + 4)));
            }
        }

        for (int i = 0; i < n; ++i)
        {
            float* const taps = tapBatch[i];
            if (! readAhead)
            {
                _mm_store_ps (taps, readTape4 (t, r.writeIndex, mask, _mm_load_ps (distances[i])));
                _mm_store_ps (taps + 4, readTape4 (t, r.writeIndex, mask, _mm_load_ps (distances[i] + 4)));
            }
            const float* const gains = gainBatch[i];
            const float loopFeedback = feedbackBatch[i];

            float loopSum = 0.0f, outL = 0.0f, outR = 0.0f;
            for (int j = 0; j < 3; ++j)
            {
                const float gain = gains[j];
                if (gain < 0.00001f)
                    continue;
                const float tapL = taps[2 * j];
                const float tapR = taps[2 * j + 1];
                loopSum += gain * tapL;
                outL += panL[j] * gain * tapL;
                outR += panR[j] * gain * tapR;
            }

            // Output: two tone poles, then a bump between 70 and 180 Hz (lanes: left, right).
            toneFirst = _mm_add_ps (toneFirst, _mm_mul_ps (_mm_sub_ps (_mm_setr_ps (outL, outR, 0.0f, 0.0f), toneFirst), kTone4));
            toneSecond = _mm_add_ps (toneSecond, _mm_mul_ps (_mm_sub_ps (toneFirst, toneSecond), kTone4));
            bumps = _mm_add_ps (bumps, _mm_mul_ps (_mm_sub_ps (_mm_movelh_ps (toneSecond, toneSecond), bumps), kBump4));
            const __m128 yOut = _mm_mul_ps (_mm_set1_ps (1.2f), _mm_add_ps (toneSecond, _mm_mul_ps (_mm_set1_ps (0.45f), _mm_sub_ps (bumps, _mm_movehl_ps (bumps, bumps)))));

            // Loop: the same colour, then high-passed so repeats thin out.
            r.loopTone[0] += (loopSum - r.loopTone[0]) * (1.0f - aTone);
            r.loopTone[1] += (r.loopTone[0] - r.loopTone[1]) * (1.0f - aTone);
            const float l2 = r.loopTone[1];
            r.loopBump[0] += (l2 - r.loopBump[0]) * (1.0f - a180);
            r.loopBump[1] += (l2 - r.loopBump[1]) * (1.0f - a70);
            const float loopOut = l2 + 0.45f * (r.loopBump[0] - r.loopBump[1]);
            r.loopHigh += (loopOut - r.loopHigh) * (1.0f - a110);
            const float loopHp = loopOut - r.loopHigh;

            const float x = (left[start + i] + right[start + i]) * 0.5f;
            r.inputLow += (x - r.inputLow) * (1.0f - a45);
            const float xHp = x - r.inputLow;

            // The saturating write bounds the loop even above 100 % feedback.
            const float v = xHp + loopFeedback * loopHp;
            const float y = (shape (1.25f * v + 0.04f) - shapedBias) / 1.25f;
            r.writeDc += (y - r.writeDc) * (1.0f - a8);
            t[r.writeIndex] = y - r.writeDc;
            if (r.writeIndex < 3)
                t[size + r.writeIndex] = t[r.writeIndex];

            left[start + i] = _mm_cvtss_f32 (yOut);
            right[start + i] = _mm_cvtss_f32 (_mm_shuffle_ps (yOut, yOut, _MM_SHUFFLE (1, 1, 1, 1)));
            r.writeIndex = (r.writeIndex + 1) & mask;
        }
    }

    if (fullSamples > 0)
    {
        alignas (16) float lanes[2][4];
        _mm_store_ps (lanes[0], toneFirst);
        _mm_store_ps (lanes[1], toneSecond);
        r.outTone[0] = lanes[0][0];
        r.outTone[1] = lanes[0][1];
        r.outTone[2] = lanes[1][0];
        r.outTone[3] = lanes[1][1];
        _mm_storeu_ps (r.outBump, bumps);
    }

    run = r;

    if (! rested)
    {
        bool stillSilent = inputSilent;
        for (int k = 0; k < std::min (numSamples, size) && stillSilent; ++k)
            stillSilent = t[(run.writeIndex - 1 - k) & mask] == 0.0f;
        silentRun = stillSilent ? std::min (size, silentRun + numSamples) : 0;
    }
    // After either path, so resting and full renders stay identical.
    snapTinyStates();

    phasorCount += numSamples;
    if (phasorCount > 4096)
    {
        phasorCount = 0;
        renormalise (run.phasor1);
        renormalise (run.phasor2);
        renormalise (run.phasor3);
    }
}

void feedSpaceSend (float* spaceLeft, float* spaceRight, const float* echoLeft, const float* echoRight,
                    int numSamples, float spaceSendParam, float echoToSpaceParam) noexcept
{
    const float send = spaceSendParam * 0.01f;
    const float share = echoToSpaceParam * 0.01f;
    for (int i = 0; i < numSamples; ++i)
    {
        spaceLeft[i] = spaceLeft[i] * send + echoLeft[i] * share;
        spaceRight[i] = spaceRight[i] * send + echoRight[i] * share;
    }
}
} // namespace mlx::fx
