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
    using L = Lanes<V>;
    const auto i = truncate (d);
    alignas (32) std::int32_t oldest[L::slots];
    L::storeInt ((L::fillInt (w - 3) - i) & L::fillInt (mask), oldest);
    const float* at[L::slots];
    for (int k = 0; k < L::count; ++k)
        at[k] = t + oldest[k];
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

// The wow and flutter phasors side by side: lane j holds phasor j + 1.
struct Phasors
{
    F4 cosines, sines, wc, ws;

    Phasors (const EchoState& e, const EchoState::Running& r) noexcept
        : cosines (F4::set (r.phasor1[0], r.phasor2[0], r.phasor3[0], 1.0f)),
          sines (F4::set (r.phasor1[1], r.phasor2[1], r.phasor3[1], 0.0f)),
          wc (F4::set (e.rotation1[0], e.rotation2[0], e.rotation3[0], 1.0f)),
          ws (F4::set (e.rotation1[1], e.rotation2[1], e.rotation3[1], 0.0f))
    {
    }

    MLX_FORCE_INLINE void rotate() noexcept
    {
        const F4 cosine = cosines * wc - sines * ws;
        sines = cosines * ws + sines * wc;
        cosines = cosine;
    }

    void handBack (EchoState::Running& r) const noexcept
    {
        alignas (16) float c[4], s[4];
        cosines.store (c);
        sines.store (s);
        r.phasor1[0] = c[0], r.phasor2[0] = c[1], r.phasor3[0] = c[2];
        r.phasor1[1] = s[0], r.phasor2[1] = s[1], r.phasor3[1] = s[2];
    }
};

// moveOneSample without the glides, numSamples times.
void moveSettled (EchoState& e, EchoState::Running& r, int numSamples) noexcept
{
    Phasors phasors (e, r);
    for (int i = 0; i < numSamples; ++i)
    {
        phasors.rotate();
        moveDrift (e, r);
    }
    phasors.handBack (r);
}

// The sample's delay in samples before the heads' multiples, from the glided settings
// and the wow and flutter: time x rate x (1 + wow^1.5 x (the phasors' and drift's share)).
MLX_FORCE_INLINE float delayOf (float timeRate, float wowScale, float s1, float s2, float drift, float s3) noexcept
{
    const float mod = 1.0f + wowScale * (echo::wowDepth * s1 + echo::flutterDepth * s2 + echo::driftDepth * drift
                                         + echo::flutterFastDepth * s3);
    return timeRate * mod;
}

MLX_FORCE_INLINE float wowScaleOf (float wow) noexcept
{
    const float w = 0.0f < wow ? wow : 0.0f;
    return w * squareRoot (w);
}

MLX_FORCE_INLINE float widthOffsetOf (float width, float sr) noexcept
{
    const float offset = width * echo::widthSeconds * sr;
    return offset > echo::widthOffsetMin ? offset : 0.0f;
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
    const float kTone = 1.0f - c.aTone;

    EchoState::Running r = e.run; // in locals for the chunk, so it stays in registers

    // With every glide at its target the settings stand still for the chunk and the
    // phasors rotate in lanes.
    const bool settled = glidesSettled (r, c);
    Phasors phasors (e, r);
    const F4 flutterDepths = F4::set (echo::wowDepth, echo::flutterDepth, echo::flutterFastDepth, 0.0f);

    // The output pair, the loop and the input side by side through their one-poles:
    // lanes left, right, loop, input. The first pole is the input's 45 Hz lowpass in the
    // last lane; the later poles leave that lane unused.
    F4 stage1 = F4::set (r.outTone[0], r.outTone[1], r.loopTone[0], r.inputLow);
    F4 stage2 = F4::set (r.outTone[2], r.outTone[3], r.loopTone[1], 0.0f);
    F4 bump180 = F4::set (r.outBump[0], r.outBump[1], r.loopBump[0], 0.0f);
    F4 bump70 = F4::set (r.outBump[2], r.outBump[3], r.loopBump[1], 0.0f);
    const F4 kStage1 = F4::set (kTone, kTone, kTone, 1.0f - c.a45);
    const F4 kStage2 = F4::fill (kTone), k180 = F4::fill (1.0f - c.a180), k70 = F4::fill (1.0f - c.a70);
    const float k110 = 1.0f - c.a110, k8 = 1.0f - c.a8;
    alignas (16) const std::uint32_t inputLaneBits[4] { 0u, 0u, 0u, 0xffffffffu };
    const auto inputLane = F4::loadMask (inputLaneBits);
    // Per head, what a tap pair adds to the lanes: (panL, panR, 1, 0) x gain.
    const F4 pans[3] { F4::set (c.panL[0], c.panR[0], 1.0f, 0.0f), F4::set (c.panL[1], c.panR[1], 1.0f, 0.0f),
                       F4::set (c.panL[2], c.panR[2], 1.0f, 0.0f) };
    // The heads that sound while the gains stand still, and what their pairs add.
    int onHeads[3] {}, headsOn = 0;
    F4 headCoefs[3] { F4::zero(), F4::zero(), F4::zero() };
    for (int j = 0; j < 3; ++j)
        if (! (r.headGains[j] < echo::headSilent))
        {
            headCoefs[headsOn] = pans[j] * F4::fill (r.headGains[j]);
            onHeads[headsOn++] = j;
        }

    // In batches: first the motion and the read distances, then (when no read reaches a
    // sample the batch itself writes) all the tape reads, then the heads, filters and
    // writes sample by sample.
    constexpr int batch = 64;
    alignas (32) float distances[batch][8];
    alignas (32) float tapBatch[batch][8];
    alignas (16) float outBatch[batch][4];
    float gainBatch[batch][3];
    float feedbackBatch[batch];
    float inputs[batch];
    for (int start = 0; start < numSamples; start += batch)
    {
        const int n = numSamples - start < batch ? numSamples - start : batch;
        const auto distancesOf = [&] (int i, float base, float widthOffset) MLX_INLINE_LAMBDA {
            for (int h = 0; h < 8; h += tapLanes)
            {
                const TapLanes d = minOf (TapLanes::fill (c.maxDistance),
                                          maxOf (TapLanes::fill (1.0f), TapLanes::loadUnaligned (laneHead + h) * TapLanes::fill (base)
                                                                            + TapLanes::load (laneSpread + h) * TapLanes::fill (widthOffset)));
                d.store (distances[i] + h);
            }
        };
        if (settled)
        {
            const float wowScale = wowScaleOf (r.wow), timeRate = r.time * c.sr;
            const float widthOffset = widthOffsetOf (r.width, c.sr);
            for (int i = 0; i < n; ++i)
            {
                phasors.rotate();
                moveDrift (e, r);
                alignas (16) float shares[4];
                (phasors.sines * flutterDepths).store (shares);
                const float mod = 1.0f + wowScale * (shares[0] + shares[1] + echo::driftDepth * r.drift + shares[2]);
                distancesOf (i, timeRate * mod, widthOffset);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                moveOneSample (e, r, c);
                distancesOf (i, delayOf (r.time * c.sr, wowScaleOf (r.wow), r.phasor1[1], r.phasor2[1], r.drift, r.phasor3[1]),
                             widthOffsetOf (r.width, c.sr));
                for (int j = 0; j < 3; ++j)
                    gainBatch[i][j] = r.headGains[j];
                feedbackBatch[i] = r.feedback;
            }
        }
        TapLanes nearestLanes = TapLanes::fill (c.maxDistance);
        for (int i = 0; i < n; ++i)
            for (int h = 0; h < 8; h += tapLanes)
                nearestLanes = minOf (TapLanes::load (distances[i] + h), nearestLanes);
        alignas (32) float nearestOf[tapLanes];
        nearestLanes.store (nearestOf);
        float nearest = c.maxDistance;
        for (const float d : nearestOf)
            nearest = minOf (d, nearest);

        const bool readAhead = nearest >= (float) n;
        if (readAhead)
            for (int i = 0; i < n; ++i)
                for (int h = 0; h < 8; h += tapLanes)
                    readTape (t, r.writeIndex + i, mask, TapLanes::load (distances[i] + h)).store (tapBatch[i] + h);
        acrossSamples (n, [&] (int i, auto lanes) MLX_INLINE_LAMBDA {
            using L = Lanes<decltype (lanes)>;
            L::storeUnaligned ((L::loadUnaligned (left + start + i) + L::loadUnaligned (right + start + i)) * 0.5f,
                               inputs + i);
        });

        for (int i = 0; i < n; ++i)
        {
            float* const taps = tapBatch[i];
            if (! readAhead)
                for (int h = 0; h < 8; h += tapLanes)
                    readTape (t, r.writeIndex, mask, TapLanes::load (distances[i] + h)).store (taps + h);

            // The heads: output pair and loop sum, each starting from zero; a pair lane
            // holds left, right, left, right.
            const F4 low = F4::loadUnaligned (taps), high = F4::loadUnaligned (taps + 4);
            const F4 pairs[3] { { simde_mm_shuffle_ps (low.v, low.v, SIMDE_MM_SHUFFLE (1, 0, 1, 0)) },
                                { simde_mm_shuffle_ps (low.v, low.v, SIMDE_MM_SHUFFLE (3, 2, 3, 2)) },
                                { simde_mm_shuffle_ps (high.v, high.v, SIMDE_MM_SHUFFLE (1, 0, 1, 0)) } };
            F4 sums = F4::zero();
            if (settled)
            {
                for (int h = 0; h < headsOn; ++h)
                    sums = sums + headCoefs[h] * pairs[onHeads[h]];
            }
            else
            {
                for (int j = 0; j < 3; ++j)
                    if (! (gainBatch[i][j] < echo::headSilent))
                        sums = sums + pans[j] * F4::fill (gainBatch[i][j]) * pairs[j];
            }

            // Output and loop: two tone poles, then a bump between 70 and 180 Hz; the
            // input's high-pass.
            stage1 = onePole (stage1, select (inputLane, F4::fill (inputs[i]), sums), kStage1);
            onePole (stage2, stage1, kStage2);
            onePole (bump180, stage2, k180);
            onePole (bump70, stage2, k70);
            const F4 coloured = stage2 + echo::bumpGain * (bump180 - bump70);
            (echo::outputGain * coloured).store (outBatch[i]);
            alignas (16) float lanesOf[4];
            select (inputLane, stage1, coloured).store (lanesOf);

            // The loop high-passed so repeats thin out.
            const float loopOut = lanesOf[2];
            const float loopHp = loopOut - lowpass (r.loopHigh, loopOut, k110);
            const float xHp = inputs[i] - lanesOf[3];

            // The saturating write bounds the loop even above 100 % feedback.
            const float v = xHp + (settled ? r.feedback : feedbackBatch[i]) * loopHp;
            const float y = (saturate (echo::writeDrive * v + echo::writeBias) - c.shapedBias) / echo::writeDrive;
            t[r.writeIndex] = y - lowpass (r.writeDc, y, k8);
            if (r.writeIndex < 3)
                t[size + r.writeIndex] = t[r.writeIndex];
            r.writeIndex = (r.writeIndex + 1) & mask;
        }
        for (int i = 0; i < n; ++i)
        {
            left[start + i] = outBatch[i][0];
            right[start + i] = outBatch[i][1];
        }
    }
    if (settled)
        phasors.handBack (r);

    alignas (16) float lanes[4][4];
    stage1.store (lanes[0]);
    stage2.store (lanes[1]);
    bump180.store (lanes[2]);
    bump70.store (lanes[3]);
    r.outTone[0] = lanes[0][0], r.outTone[1] = lanes[0][1], r.loopTone[0] = lanes[0][2], r.inputLow = lanes[0][3];
    r.outTone[2] = lanes[1][0], r.outTone[3] = lanes[1][1], r.loopTone[1] = lanes[1][2];
    r.outBump[0] = lanes[2][0], r.outBump[1] = lanes[2][1], r.loopBump[0] = lanes[2][2];
    r.outBump[2] = lanes[3][0], r.outBump[3] = lanes[3][1], r.loopBump[1] = lanes[3][2];
    e.run = r;
}
} // namespace MLX_TARGET
} // namespace mlx::fx
