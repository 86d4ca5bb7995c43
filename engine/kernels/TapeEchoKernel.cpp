#include "engine/TapeEcho.h"
#include "engine/kernels/EntryPoints.h"
#include "engine/simd/Basics.h"
#include "engine/simd/Lanes.h"
#include "engine/simd/Spans.h"

// The tape echo's full path over a chunk, compiled once per instruction set: the six
// head reads of a sample run as one eight-lane read with AVX2, two four-lane ones
// otherwise.
namespace mlx::fx
{
inline namespace MLX_TARGET
{
namespace
{
using namespace simd;
#if defined(MLX_TARGET_AVX2)
using TapLanes = F8;
#else
using TapLanes = F4;
#endif
constexpr int tapLanes = Lanes<TapLanes>::count;

// The lanes: head 1 left, right, head 2 left, right, head 3 left, right (twice). A left
// lane adds no width offset, and neither does a right one without width: tapR = tapL.
constexpr float laneHead[8] { 1.0f, 1.0f, 2.0f, 2.0f, 3.0f, 3.0f, 3.0f, 3.0f };

// Cubic reads d samples behind the write position w (d within 1..mask - 6). Each lane's
// four points sit side by side thanks to the repeated tape start.
template <class V>
MLX_FORCE_INLINE V readTape (const float* t, int w, int mask, V d) noexcept
{
    constexpr int W = Lanes<V>::count;
    alignas (32) std::int32_t whole[Lanes<V>::slots];
    const auto i = truncate (d);
    Lanes<V>::storeInt (i, whole);
    const float* at[Lanes<V>::slots];
    for (int k = 0; k < W; ++k)
        at[k] = t + ((w - 3 - whole[k]) & mask);
    V q[4];
    loadQuads (at, q); // oldest point first
    return catmullRom (q[3], q[2], q[1], q[0], d - toFloat (i));
}

MLX_FORCE_INLINE float lowpass (float& state, float in, float k) noexcept
{
    state += (in - state) * k;
    return state;
}

MLX_FORCE_INLINE bool glideSettled (float x, float target, float k) noexcept
{
    return bitsOf (x + (target - x) * k) == bitsOf (x);
}

// True when no glide of moveOneSample would move this chunk.
MLX_FORCE_INLINE bool glidesSettled (const EchoState::Running& r, const EchoChunk& c) noexcept
{
    bool settled = glideSettled (r.feedback, c.targetFeedback, 1.0f - c.aSet)
                   && glideSettled (r.wow, c.targetWow, 1.0f - c.aSet)
                   && glideSettled (r.width, c.targetWidth, 1.0f - c.aSet)
                   && glideSettled (r.time, c.targetTime, 1.0f - c.aTime);
    for (int j = 0; j < 3; ++j)
        settled = settled && glideSettled (r.headGains[j], c.targetGains[j], 1.0f - c.aHead);
    return settled;
}

// moveOneSample without the glides, numSamples times: the three phasors rotate side by
// side in lanes (cosines, sines), the drift goes on alone.
void moveSettled (EchoState& e, EchoState::Running& r, int numSamples) noexcept
{
    F4 cosines = F4::set (r.phasor1[0], r.phasor2[0], r.phasor3[0], 1.0f);
    F4 sines = F4::set (r.phasor1[1], r.phasor2[1], r.phasor3[1], 0.0f);
    const F4 wc = F4::set (e.rotation1[0], e.rotation2[0], e.rotation3[0], 1.0f);
    const F4 ws = F4::set (e.rotation1[1], e.rotation2[1], e.rotation3[1], 0.0f);
    for (int i = 0; i < numSamples; ++i)
    {
        const F4 cosine = cosines * wc - sines * ws;
        sines = cosines * ws + sines * wc;
        cosines = cosine;
        if (r.driftCountdown < 2)
        {
            r.driftCountdown = e.random.nextInt (e.driftPeriod) + e.driftPeriod / 2;
            r.driftTarget = 2.0f * e.random.nextFloat() - 1.0f;
        }
        else
        {
            --r.driftCountdown;
        }
        r.drift += (r.driftTarget - r.drift) * e.driftCoef;
    }
    alignas (16) float c[4], s[4];
    cosines.store (c);
    sines.store (s);
    r.phasor1[0] = c[0], r.phasor2[0] = c[1], r.phasor3[0] = c[2];
    r.phasor1[1] = s[0], r.phasor2[1] = s[1], r.phasor3[1] = s[2];
}
} // namespace

bool echoInput (float* left, float* right, int numSamples, float send) noexcept
{
    scale (left, numSamples, send);
    scale (right, numSamples, send);
    return allZero (left, numSamples) && allZero (right, numSamples);
}

void restEcho (EchoState& e, const EchoChunk& c, float* left, float* right, int numSamples) noexcept
{
    EchoState::Running r = e.run;
    if (glidesSettled (r, c))
        moveSettled (e, r, numSamples);
    else
        for (int i = 0; i < numSamples; ++i)
            moveOneSample (e, r, c);
    r.writeIndex = (r.writeIndex + numSamples) & e.mask;
    e.run = r;
    fillZero (left, numSamples);
    fillZero (right, numSamples);
}

void mixSpaceSend (float* spaceLeft, float* spaceRight, const float* echoLeft, const float* echoRight,
                   int numSamples, float send, float share) noexcept
{
    acrossSamples (numSamples, [&] (int i, auto lanes) MLX_INLINE_LAMBDA {
        using L = Lanes<decltype (lanes)>;
        L::storeUnaligned (L::loadUnaligned (spaceLeft + i) * L::fill (send) + L::loadUnaligned (echoLeft + i) * L::fill (share),
                           spaceLeft + i);
        L::storeUnaligned (L::loadUnaligned (spaceRight + i) * L::fill (send) + L::loadUnaligned (echoRight + i) * L::fill (share),
                           spaceRight + i);
    });
}

void runEcho (EchoState& e, const EchoChunk& c, float* left, float* right, int numSamples) noexcept
{
    const float sqrtHead[3] { 1.0f, squareRoot (2.0f), squareRoot (3.0f) };
    alignas (32) const float laneSpread[8] { 0.0f, sqrtHead[0], 0.0f, sqrtHead[1], 0.0f, sqrtHead[2], 0.0f, sqrtHead[2] };
    const int mask = e.mask;
    const int size = mask + 1;
    float* const t = e.tape.data;
    const float kTone = 1.0f - c.aTone, k180 = 1.0f - c.a180, k70 = 1.0f - c.a70;

    EchoState::Running r = e.run; // in locals for the chunk, so it stays in registers

    // In batches: first the motion and the read distances, then (when no read reaches a
    // sample the batch itself writes) all the tape reads, then the filters and writes.
    constexpr int batch = 64;
    alignas (32) float distances[batch][8];
    alignas (32) float tapBatch[batch][8];
    float gainBatch[batch][3];
    float feedbackBatch[batch];
    for (int start = 0; start < numSamples; start += batch)
    {
        const int n = smaller (batch, numSamples - start);
        float nearest = c.maxDistance;
        for (int i = 0; i < n; ++i)
        {
            moveOneSample (e, r, c);
            const float w = larger (0.0f, r.wow);
            const float mod = 1.0f + w * squareRoot (w) * (echo::wowDepth * r.phasor1[1] + echo::flutterDepth * r.phasor2[1]
                                                          + echo::driftDepth * r.drift + echo::flutterFastDepth * r.phasor3[1]);
            const float base = r.time * c.sr * mod;
            const float offset = r.width * echo::widthSeconds * c.sr;
            const float widthOffset = offset > echo::widthOffsetMin ? offset : 0.0f;
            for (int h = 0; h < 8; h += tapLanes)
            {
                const TapLanes d = minOf (TapLanes::fill (c.maxDistance),
                                          maxOf (TapLanes::fill (1.0f), TapLanes::loadUnaligned (laneHead + h) * TapLanes::fill (base)
                                                                            + TapLanes::load (laneSpread + h) * TapLanes::fill (widthOffset)));
                d.store (distances[i] + h);
            }
            for (int k = 0; k < 8; ++k)
                nearest = smaller (nearest, distances[i][k]);
            for (int j = 0; j < 3; ++j)
                gainBatch[i][j] = r.headGains[j];
            feedbackBatch[i] = r.feedback;
        }

        const bool readAhead = nearest >= (float) n;
        if (readAhead)
            for (int i = 0; i < n; ++i)
                for (int h = 0; h < 8; h += tapLanes)
                    readTape (t, r.writeIndex + i, mask, TapLanes::load (distances[i] + h)).store (tapBatch[i] + h);

        for (int i = 0; i < n; ++i)
        {
            float* const taps = tapBatch[i];
            if (! readAhead)
                for (int h = 0; h < 8; h += tapLanes)
                    readTape (t, r.writeIndex, mask, TapLanes::load (distances[i] + h)).store (taps + h);
            const float* const gains = gainBatch[i];

            float loopSum = 0.0f, outL = 0.0f, outR = 0.0f;
            for (int j = 0; j < 3; ++j)
            {
                const float gain = gains[j];
                if (gain < echo::headSilent)
                    continue;
                const float tapL = taps[2 * j];
                const float tapR = taps[2 * j + 1];
                loopSum += gain * tapL;
                outL += c.panL[j] * gain * tapL;
                outR += c.panR[j] * gain * tapR;
            }

            // Output: two tone poles, then a bump between 70 and 180 Hz.
            const float toneL = lowpass (r.outTone[2], lowpass (r.outTone[0], outL, kTone), kTone);
            const float toneR = lowpass (r.outTone[3], lowpass (r.outTone[1], outR, kTone), kTone);
            const float yL = echo::outputGain
                             * (toneL + echo::bumpGain * (lowpass (r.outBump[0], toneL, k180) - lowpass (r.outBump[2], toneL, k70)));
            const float yR = echo::outputGain
                             * (toneR + echo::bumpGain * (lowpass (r.outBump[1], toneR, k180) - lowpass (r.outBump[3], toneR, k70)));

            // Loop: the same colour, then high-passed so repeats thin out.
            const float l2 = lowpass (r.loopTone[1], lowpass (r.loopTone[0], loopSum, kTone), kTone);
            const float loopOut = l2 + echo::bumpGain * (lowpass (r.loopBump[0], l2, k180) - lowpass (r.loopBump[1], l2, k70));
            const float loopHp = loopOut - lowpass (r.loopHigh, loopOut, 1.0f - c.a110);

            const float x = (left[start + i] + right[start + i]) * 0.5f;
            const float xHp = x - lowpass (r.inputLow, x, 1.0f - c.a45);

            // The saturating write bounds the loop even above 100 % feedback.
            const float v = xHp + feedbackBatch[i] * loopHp;
            const float y = (saturate (echo::writeDrive * v + echo::writeBias) - c.shapedBias) / echo::writeDrive;
            t[r.writeIndex] = y - lowpass (r.writeDc, y, 1.0f - c.a8);
            if (r.writeIndex < 3)
                t[size + r.writeIndex] = t[r.writeIndex];

            left[start + i] = yL;
            right[start + i] = yR;
            r.writeIndex = (r.writeIndex + 1) & mask;
        }
    }
    e.run = r;
}
} // namespace MLX_TARGET
} // namespace mlx::fx
