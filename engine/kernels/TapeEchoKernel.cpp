#include "engine/TapeEcho.h"
#include "engine/kernels/EntryPoints.h"
#include "engine/simd/Basics.h"
#include "engine/simd/Lanes.h"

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
using TapLanes = WideLanes;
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
} // namespace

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
