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
    writeIndex = 0;

    phasor1[0] = 1.0f;
    phasor1[1] = 0.0f;
    setRotation (rotation1, 3.4557521 / newSampleRate);
    phasor2[0] = 0.2674989f;
    phasor2[1] = 0.9635582f;
    setRotation (rotation2, 7.1 / newSampleRate);
    phasor3[0] = 0.9210610f;
    phasor3[1] = 0.3894183f;
    setRotation (rotation3, 39.584068 / newSampleRate);

    random.setSeed (7);
    driftPeriod = juce::jmax (1, (int) (newSampleRate / 0.7));
    driftCoef = (float) (1.0 - std::exp (-1.0 / (0.7142857 * newSampleRate)));
    drift = driftTarget = 0.0f;
    driftCountdown = 0;

    time = -1.0f;
    feedback = wow = width = 0.0f;
    for (auto& g : headGains)
        g = 0.0f;
    inputLow = writeDc = loopHigh = 0.0f;
    for (auto& s : loopTone)
        s = 0.0f;
    for (auto& s : loopBump)
        s = 0.0f;
    for (auto& s : outTone)
        s = 0.0f;
    for (auto& s : outBump)
        s = 0.0f;
    phasorCount = 0;
    silentRun = size; // freshly zeroed
    rested = false;
}

bool TapeEcho::filterStatesAreZero() const noexcept
{
    bool any = inputLow != 0.0f || writeDc != 0.0f || loopHigh != 0.0f;
    for (int j = 0; j < 2; ++j)
        any = any || loopTone[j] != 0.0f || loopBump[j] != 0.0f;
    for (int j = 0; j < 4; ++j)
        any = any || outTone[j] != 0.0f || outBump[j] != 0.0f;
    return ! any;
}

// Once per chunk: lets dead tails reach exact zero (see tailFloor).
void TapeEcho::snapTinyStates() noexcept
{
    snapTiny (inputLow);
    snapTiny (writeDc);
    snapTiny (loopHigh);
    snapTiny (loopTone, 2);
    snapTiny (loopBump, 2);
    snapTiny (outTone, 4);
    snapTiny (outBump, 4);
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

    if (time < 0.0f)
    {
        time = targetTime;
        feedback = targetFeedback;
        wow = targetWow;
        width = targetWidth;
        for (int j = 0; j < 3; ++j)
            headGains[j] = targetGains[j];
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

    // The running state lives in locals for the chunk so it stays in registers.
    float feedbackNow = feedback;
    float wowNow = wow;
    float widthNow = width;
    float timeNow = time;
    float driftNow = drift;
    float driftTargetNow = driftTarget;
    int driftCountdownNow = driftCountdown;
    float inputLowNow = inputLow;
    float writeDcNow = writeDc;
    float loopHighNow = loopHigh;
    int writeIndexNow = writeIndex;
    float headGainsNow[3];
    std::copy_n (headGains, 3, headGainsNow);
    float phasor1Now[2];
    std::copy_n (phasor1, 2, phasor1Now);
    float phasor2Now[2];
    std::copy_n (phasor2, 2, phasor2Now);
    float phasor3Now[2];
    std::copy_n (phasor3, 2, phasor3Now);
    float loopToneNow[2];
    std::copy_n (loopTone, 2, loopToneNow);
    float loopBumpNow[2];
    std::copy_n (loopBump, 2, loopBumpNow);
    float outToneNow[4];
    std::copy_n (outTone, 4, outToneNow);
    float outBumpNow[4];
    std::copy_n (outBump, 4, outBumpNow);

    // Glides, wow and flutter move one sample on whether or not the tape carries sound.
    const auto moveOneSample = [&]
    {
        feedbackNow += (targetFeedback - feedbackNow) * (1.0f - aSet);
        wowNow += (targetWow - wowNow) * (1.0f - aSet);
        widthNow += (targetWidth - widthNow) * (1.0f - aSet);
        timeNow += (targetTime - timeNow) * (1.0f - aTime);
        for (int j = 0; j < 3; ++j)
            headGainsNow[j] += (targetGains[j] - headGainsNow[j]) * (1.0f - aHead);

        rotate (phasor1Now, rotation1);
        rotate (phasor2Now, rotation2);
        if (driftCountdownNow < 2)
        {
            driftCountdownNow = random.nextInt (driftPeriod) + driftPeriod / 2;
            driftTargetNow = 2.0f * random.nextFloat() - 1.0f;
        }
        else
        {
            --driftCountdownNow;
        }
        driftNow += (driftTargetNow - driftNow) * driftCoef;
        rotate (phasor3Now, rotation3);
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
        writeIndexNow = (writeIndexNow + numSamples) & mask;
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
    }

    const int fullSamples = rested ? 0 : numSamples;
    // In batches: first the motion and the read distances, then (when no read reaches a
    // sample the batch itself writes) all the tape reads, then the filters and writes.
    __m128 toneFirst = _mm_setr_ps (outToneNow[0], outToneNow[1], 0.0f, 0.0f);
    __m128 toneSecond = _mm_setr_ps (outToneNow[2], outToneNow[3], 0.0f, 0.0f);
    __m128 bumps = _mm_loadu_ps (outBumpNow);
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
            const float w = juce::jmax (0.0f, wowNow);
            const float mod = 1.0f + w * std::sqrt (w) * (0.004f * phasor1Now[1] + 0.0018f * phasor2Now[1] + 0.0028f * driftNow + 0.0006f * phasor3Now[1]);

            const float base = timeNow * sr * mod;
            const float offset = widthNow * 0.006f * sr;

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
                gainBatch[i][j] = headGainsNow[j];
            feedbackBatch[i] = feedbackNow;
        }

        alignas (16) float lanes[4];
        _mm_store_ps (lanes, nearest);
        const bool readAhead = std::min (std::min (lanes[0], lanes[1]), std::min (lanes[2], lanes[3])) >= (float) n;
        if (readAhead)
        {
            for (int i = 0; i < n; ++i)
            {
                _mm_store_ps (tapBatch[i], readTape4 (t, writeIndexNow + i, mask, _mm_load_ps (distances[i])));
                _mm_store_ps (tapBatch[i] + 4, readTape4 (t, writeIndexNow + i, mask, _mm_load_ps (distances[i] + 4)));
            }
        }

        for (int i = 0; i < n; ++i)
        {
        float* const taps = tapBatch[i];
        if (! readAhead)
        {
            _mm_store_ps (taps, readTape4 (t, writeIndexNow, mask, _mm_load_ps (distances[i])));
            _mm_store_ps (taps + 4, readTape4 (t, writeIndexNow, mask, _mm_load_ps (distances[i] + 4)));
        }
        const float* const headGainsNow = gainBatch[i];
        const float feedbackNow = feedbackBatch[i];

        float loopSum = 0.0f, outL = 0.0f, outR = 0.0f;
        for (int j = 0; j < 3; ++j)
        {
            const float gain = headGainsNow[j];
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
        loopToneNow[0] += (loopSum - loopToneNow[0]) * (1.0f - aTone);
        loopToneNow[1] += (loopToneNow[0] - loopToneNow[1]) * (1.0f - aTone);
        const float l2 = loopToneNow[1];
        loopBumpNow[0] += (l2 - loopBumpNow[0]) * (1.0f - a180);
        loopBumpNow[1] += (l2 - loopBumpNow[1]) * (1.0f - a70);
        const float loopOut = l2 + 0.45f * (loopBumpNow[0] - loopBumpNow[1]);
        loopHighNow += (loopOut - loopHighNow) * (1.0f - a110);
        const float loopHp = loopOut - loopHighNow;

        const float x = (left[start + i] + right[start + i]) * 0.5f;
        inputLowNow += (x - inputLowNow) * (1.0f - a45);
        const float xHp = x - inputLowNow;

        // The saturating write bounds the loop even above 100 % feedback.
        const float v = xHp + feedbackNow * loopHp;
        const float y = (shape (1.25f * v + 0.04f) - shapedBias) / 1.25f;
        writeDcNow += (y - writeDcNow) * (1.0f - a8);
        t[writeIndexNow] = y - writeDcNow;
        if (writeIndexNow < 3)
            t[size + writeIndexNow] = t[writeIndexNow];

        left[start + i] = _mm_cvtss_f32 (yOut);
        right[start + i] = _mm_cvtss_f32 (_mm_shuffle_ps (yOut, yOut, _MM_SHUFFLE (1, 1, 1, 1)));
        writeIndexNow = (writeIndexNow + 1) & mask;
        }
    }

    if (fullSamples > 0)
    {
        alignas (16) float lanes[2][4];
        _mm_store_ps (lanes[0], toneFirst);
        _mm_store_ps (lanes[1], toneSecond);
        outToneNow[0] = lanes[0][0];
        outToneNow[1] = lanes[0][1];
        outToneNow[2] = lanes[1][0];
        outToneNow[3] = lanes[1][1];
        _mm_storeu_ps (outBumpNow, bumps);
    }

    // Back from the locals.
    feedback = feedbackNow;
    wow = wowNow;
    width = widthNow;
    time = timeNow;
    drift = driftNow;
    driftTarget = driftTargetNow;
    driftCountdown = driftCountdownNow;
    inputLow = inputLowNow;
    writeDc = writeDcNow;
    loopHigh = loopHighNow;
    writeIndex = writeIndexNow;
    std::copy_n (headGainsNow, 3, headGains);
    std::copy_n (phasor1Now, 2, phasor1);
    std::copy_n (phasor2Now, 2, phasor2);
    std::copy_n (phasor3Now, 2, phasor3);
    std::copy_n (loopToneNow, 2, loopTone);
    std::copy_n (loopBumpNow, 2, loopBump);
    std::copy_n (outToneNow, 4, outTone);
    std::copy_n (outBumpNow, 4, outBump);

    if (! rested)
    {
        bool stillSilent = inputSilent;
        for (int k = 0; k < std::min (numSamples, size) && stillSilent; ++k)
            stillSilent = t[(writeIndex - 1 - k) & mask] == 0.0f;
        silentRun = stillSilent ? std::min (size, silentRun + numSamples) : 0;
    }
    // After either path, so resting and full renders stay identical.
    snapTinyStates();

    phasorCount += numSamples;
    if (phasorCount > 4096)
    {
        phasorCount = 0;
        renormalise (phasor1);
        renormalise (phasor2);
        renormalise (phasor3);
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
