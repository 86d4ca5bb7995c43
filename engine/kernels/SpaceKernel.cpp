#include "engine/FxShape.h"
#include "engine/kernels/EntryPoints.h"
#include "engine/kernels/SpaceStages.h"

#include <cstring>

// The space reverb's chunk loop, compiled once per instruction set: the eight network
// lines run as one eight-lane step with AVX2, as two four-lane steps otherwise.
namespace twk::space
{
inline namespace MLX_TARGET
{
namespace
{
#if defined(MLX_TARGET_AVX2)
using NetLanes = F8;
#else
using NetLanes = F4;
#endif
constexpr int netLanes = Lanes<NetLanes>::count;
constexpr int netGroups = 8 / netLanes;

// True when a glide `d += (target - d) * k` leaves d exactly as it is: it then keeps
// it for as long as the target holds, and reads at d can be set up once.
MLX_FORCE_INLINE bool glideSettled (float d, float target, float k) noexcept
{
    const float next = d + (target - d) * k;
    return std::memcmp (&next, &d, sizeof (float)) == 0;
}

// What a chunk fixes about the reads at glided distances, redone after a new layout.
struct Reads
{
    bool diffSettled = false, bloomSettled = false, predelaySettled = false;
    SplitDistance diffSplit[12], bloomSplit[3], outSplit[4], preSplit;
    alignas (16) float diffFractions[6][4], outFractions[2][4]; // per left-right pair, for allpassPair
    alignas (32) std::int32_t tapWholeL[12], tapWholeR[12];
    alignas (32) float tapFractionL[12], tapFractionR[12];
    int preFarthest = 0; // the farthest settled pre-delay read, whole samples
};

struct Limits
{
    float pre, diff, bloom, out, shimmer;
};

// The write positions of the lines that move together, for the chunk.
struct Groups
{
    LineGroup<2> predelay;
    LineGroup<12> diffusers; // left and right of each of the mode's diffusers in turn
    LineGroup<3> bloom;
    LineGroup<4> output;
    LineGroup<1> shimmer;
    int diffusersInUse = 0;

    void take (SpaceState& st, int inUse) noexcept
    {
        predelay.take (st.predelayLines);
        bloom.take (st.bloomAllpasses);
        output.take (st.outputDiffusers);
        shimmer.take (&st.shimmerLine);
        diffusersInUse = inUse;
        Allpass* pairs[12];
        for (int j = 0; j < inUse; ++j)
        {
            pairs[2 * j] = &st.diffusers[j];
            pairs[2 * j + 1] = &st.diffusers[6 + j];
        }
        diffusers.take (pairs, 2 * inUse);
    }

    void handBack (SpaceState& st) const noexcept
    {
        predelay.handBack (st.predelayLines);
        bloom.handBack (st.bloomAllpasses);
        output.handBack (st.outputDiffusers);
        shimmer.handBack (&st.shimmerLine);
        for (int j = 0; j < diffusersInUse; ++j)
            st.diffusers[j].line.write = st.diffusers[6 + j].line.write = diffusers.write;
    }
};

MLX_FORCE_INLINE void gather (SpaceState& st, Network& n, Groups& groups, Reads& r, const Limits& lim, int diffusers,
                              float predelayTarget) noexcept
{
    const auto& targets = st.chunk.targets;
    n.lines.take (st.lines);
    n.apA.take (st.loopA);
    n.apB.take (st.loopB);
    groups.take (st, diffusers);
    for (int i = 0; i < 8; ++i)
    {
        n.apADelay[i] = st.loopA[i].delay;
        n.apBDelay[i] = st.loopB[i].delay;
        n.fed[i] = (1.0f - st.chunk.damping[i]) * st.chunk.lineGain[i];
    }
    r.diffSettled = true;
    for (int j = 0; j < diffusers; ++j)
    {
        r.diffSettled = r.diffSettled && glideSettled (st.diffusers[j].delay, targets.diffusers[j], n.kSlow)
                        && glideSettled (st.diffusers[6 + j].delay, targets.diffusers[6 + j], n.kSlow);
        r.diffSplit[j] = SplitDistance (limit (0.0f, lim.diff, st.diffusers[j].delay));
        r.diffSplit[6 + j] = SplitDistance (limit (0.0f, lim.diff, st.diffusers[6 + j].delay));
        storePairFractions (r.diffSplit[j], r.diffSplit[6 + j], r.diffFractions[j]);
    }
    r.predelaySettled = glideSettled (st.predelay, predelayTarget, n.kSlow);
    r.preSplit = SplitDistance (limit (0.0f, lim.pre, st.predelay));
    for (int t = 0; t < 12; ++t)
    {
        const SplitDistance left (limit (0.0f, lim.pre, st.predelay + targets.earlyLeft[t]));
        const SplitDistance right (limit (0.0f, lim.pre, st.predelay + targets.earlyRight[t]));
        r.tapWholeL[t] = left.whole;
        r.tapFractionL[t] = left.fraction;
        r.tapWholeR[t] = right.whole;
        r.tapFractionR[t] = right.fraction;
    }
    r.preFarthest = r.preSplit.whole;
    for (int t = 0; t < 12; ++t)
        r.preFarthest = juce::jmax (r.preFarthest, r.tapWholeL[t], r.tapWholeR[t]);
    n.delaysSettled = true;
    for (int i = 0; i < 8; ++i)
        n.delaysSettled = n.delaysSettled && glideSettled (st.lineDelays[i], targets.lines[i], n.kSlow)
                          && glideSettled (n.apADelay[i], targets.loopA[i], n.kSlow);
    n.apBSettled = true;
    for (int i = 0; i < 8; ++i)
    {
        n.apBSettled = n.apBSettled && glideSettled (n.apBDelay[i], targets.loopB[i], n.kSlow);
        const SplitDistance d (limit (0.0f, n.maxB, n.apBDelay[i]));
        n.apBWhole[i] = d.whole;
        n.apBFraction[i] = d.fraction;
    }
    r.bloomSettled = true;
    for (int j = 0; j < 3; ++j)
    {
        r.bloomSettled = r.bloomSettled && glideSettled (st.bloomAllpasses[j].delay, targets.bloom[j], n.kSlow);
        r.bloomSplit[j] = SplitDistance (limit (0.0f, lim.bloom, st.bloomAllpasses[j].delay));
    }
}

MLX_FORCE_INLINE void scatter (SpaceState& st, const Network& n, const Groups& groups) noexcept
{
    n.lines.handBack (st.lines);
    n.apA.handBack (st.loopA);
    n.apB.handBack (st.loopB);
    groups.handBack (st);
    for (int i = 0; i < 8; ++i)
    {
        st.loopA[i].delay = n.apADelay[i];
        st.loopB[i].delay = n.apBDelay[i];
    }
}

// Early reflections straight from the pre-delay lines, 0.5 x level x the taps' sum.
void earlyReflections (const SpaceState& st, const LineGroup<2>& pre, const Reads& r, float maxPre, float& earlyL,
                       float& earlyR) noexcept
{
    alignas (32) float tapL[12], tapR[12];
    const auto& targets = st.chunk.targets;
    const auto taps = [&] (auto lanes, int t0) {
        using V = decltype (lanes);
        earlyTaps<V> (pre.data[0], pre.write, pre.mask, t0, r.predelaySettled, r.tapWholeL, r.tapFractionL,
                      st.predelay, targets.earlyLeft, maxPre, st.earlyGainL.data(), tapL);
        earlyTaps<V> (pre.data[1], pre.write, pre.mask, t0, r.predelaySettled, r.tapWholeR, r.tapFractionR,
                      st.predelay, targets.earlyRight, maxPre, st.earlyGainR.data(), tapR);
    };
#if defined(MLX_TARGET_AVX2)
    taps (F8 {}, 0);
    taps (F4 {}, 8);
#else
    for (int t = 0; t < 12; t += 4)
        taps (F4 {}, t);
#endif
    for (int t = 0; t < 12; ++t)
    {
        earlyL += tapL[t];
        earlyR += tapR[t];
    }
    earlyL *= earlyMix * st.earlyLevel;
    earlyR *= earlyMix * st.earlyLevel;
}

// The input pair into the pre-delay lines, and the pair read back the (glided)
// pre-delay behind the samples just written.
MLX_FORCE_INLINE void predelayInput (SpaceState& st, LineGroup<2>& pre, const Reads& r, const Limits& lim, float inL,
                                     float inR, float& xl, float& xr) noexcept
{
    pre.data[0][pre.write] = inL;
    pre.data[1][pre.write] = inR;
    pre.advance();
    SplitDistance d = r.preSplit;
    if (! r.predelaySettled)
        d = SplitDistance (limit (0.0f, lim.pre, st.predelay));
    xl = readAt (pre.data[0], pre.write, pre.mask, d.whole, d.fraction);
    xr = readAt (pre.data[1], pre.write, pre.mask, d.whole, d.fraction);
}

// Input band-limiting: the mode's high-pass, the tone lowpass, with vintage two more
// lowpasses at its bandwidth (states: the high-passes, the lowpasses, then the vintage
// pair of each side).
MLX_FORCE_INLINE void bandLimitInput (float* states, float* vintageStates, const SpaceChunk& chunk, bool vintage,
                                      float& xl, float& xr) noexcept
{
    xl -= onePoleStep (states[0], xl, chunk.aInHp);
    xr -= onePoleStep (states[1], xr, chunk.aInHp);
    xl = onePoleStep (states[2], xl, chunk.aTone);
    xr = onePoleStep (states[3], xr, chunk.aTone);
    if (vintage)
    {
        xl = onePoleStep (vintageStates[1], onePoleStep (vintageStates[0], xl, chunk.aVintage), chunk.aVintage);
        xr = onePoleStep (vintageStates[3], onePoleStep (vintageStates[2], xr, chunk.aVintage), chunk.aVintage);
    }
}

// With the pre-delay settled, a run of input samples goes into the pre-delay lines at
// once; the run's reads (the delayed pair and the early taps, taps summed but not yet
// levelled) then go across the samples, each tap reading consecutive samples, and the
// delayed pair is band-limited for the whole run. Only while no read reaches back to a
// sample the run itself overwrites.
struct PredelayRun
{
    static constexpr int most = 64;
    static constexpr int fewest = 8; // shorter runs go sample by sample
    float xl[most], xr[most], earlyL[most], earlyR[most];
    int start = 0, count = 0;

    bool holds (int s) const noexcept { return s < start + count; }

    void fill (SpaceState& st, LineGroup<2>& pre, const Reads& r, bool withEarly, bool vintage, const float* left,
               const float* right, int s, int numSamples) noexcept
    {
        start = s;
        count = juce::jmin (most, numSamples - s, pre.mask + 1 - r.preFarthest - readMargin);
        if (count < fewest)
        {
            count = 0;
            return;
        }
        const int firstWrite = pre.write;
        for (int i = 0; i < count; ++i)
        {
            pre.data[0][pre.write] = left[s + i];
            pre.data[1][pre.write] = right[s + i];
            pre.advance();
        }
        // Sample i reads behind the write position (firstWrite + i + 1).
        const int behindFirst = firstWrite - 1;
        for (int i = 0; i < count; ++i)
        {
            xl[i] = readAt (pre.data[0], behindFirst + 2 + i, pre.mask, r.preSplit.whole, r.preSplit.fraction);
            xr[i] = readAt (pre.data[1], behindFirst + 2 + i, pre.mask, r.preSplit.whole, r.preSplit.fraction);
        }
        // The filter states in locals for the run, so they stay in registers.
        float states[4], vintageStates[4];
        std::copy (st.inputStates, st.inputStates + 4, states);
        std::copy (st.vintageIn, st.vintageIn + 4, vintageStates);
        for (int i = 0; i < count; ++i)
            bandLimitInput (states, vintageStates, st.chunk, vintage, xl[i], xr[i]);
        std::copy (states, states + 4, st.inputStates);
        std::copy (vintageStates, vintageStates + 4, st.vintageIn);
        if (withEarly)
        {
            sumTaps (pre.data[0], pre.mask, behindFirst, r.tapWholeL, r.tapFractionL, st.earlyGainL.data(), earlyL);
            sumTaps (pre.data[1], pre.mask, behindFirst, r.tapWholeR, r.tapFractionR, st.earlyGainR.data(), earlyR);
        }
    }

private:
    // Per sample, 0 + tap 0 + ... + tap 11 in that order, each tap its linear read
    // times its gain.
    void sumTaps (const float* line, int mask, int behindFirst, const std::int32_t* whole, const float* fraction,
                  const float* gains, float* sums) const noexcept
    {
        std::fill (sums, sums + count, 0.0f);
        for (int t = 0; t < 12; ++t)
        {
            // The older sample of the pair runs on from `from`, wrapping to 0 after the end
            // (the pair's newer sample past the end is the line's repeated start).
            const int from = (behindFirst - whole[t]) & mask;
            const int beforeWrap = juce::jmin (count, mask + 1 - from);
            addTap (line + from, fraction[t], gains[t], sums, beforeWrap);
            addTap (line, fraction[t], gains[t], sums + beforeWrap, count - beforeWrap);
        }
    }

    static void addTap (const float* older, float f, float gain, float* sums, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float newer = older[i + 1];
            sums[i] += (newer + (older[i] - newer) * f) * gain;
        }
    }
};

// One sample of the network's reads: the modulators move, every line runs its loop (in
// lanes) and the Walsh-Hadamard matrix mixes the lines' feedback (already scaled), and the
// loop-allpass outputs make the taps. Nothing here depends on this sample's input.
MLX_FORCE_INLINE void networkReads (SpaceState& st, Network& n, int lineWrite, NetLanes* feedback, float& yl,
                                    float& yr) noexcept
{
    rotatePhasors<NetLanes> (st.phasorA);
    rotatePhasors<NetLanes> (st.phasorB);
    countDownDrift<NetLanes> (st.drift);
    const float depth = (modDepthFloor + modDepthSpan * st.modulation) * st.chunk.modDepth;
    NetLanes o[netGroups];
    for (int h = 0; h < netGroups; ++h)
        feedback[h] = networkLines<NetLanes> (n, st, h * netLanes, lineWrite, depth, o[h]);
    n.apA.advance();
    n.apB.advance();

    hadamard8 (feedback);
    for (int h = 0; h < netGroups; ++h)
        feedback[h] = feedback[h] * Lanes<NetLanes>::fill (invSqrt8);

    alignas (32) float tap[8];
    for (int h = 0; h < netGroups; ++h)
        Lanes<NetLanes>::store (o[h], tap + h * netLanes);
    yl = (tap[0] - tap[1] + tap[2] - tap[3] + tap[4] - tap[5] + tap[6] - tap[7]) * invSqrt8;
    yr = (tap[0] + tap[1] - tap[2] - tap[3] + tap[4] + tap[5] - tap[6] - tap[7]) * invSqrt8;
}

// The lines take their feedback with the diffused input (even lines the left channel,
// odd lines the right).
MLX_FORCE_INLINE void networkInput (Network& n, const NetLanes* feedback, float xl, float xr,
                                    const float* inputGain) noexcept
{
    alignas (32) float in[8] { xl, xr, xl, xr, xl, xr, xl, xr };
    for (int h = 0; h < netGroups; ++h)
        put (n.lines.data + h * netLanes, n.lines.write,
             feedback[h] + Lanes<NetLanes>::load (inputGain + h * netLanes) * Lanes<NetLanes>::load (in + h * netLanes));
    n.lines.advance();
}

// The first `count` (at most `most`) settled input diffuser pairs in turn.
template <int most>
MLX_FORCE_INLINE F4 settledDiffusers (LineGroup<12>& d, const Reads& r, F4 x, F4 coef, int count) noexcept
{
    for (int j = 0; j < most && j < count; ++j)
        x = allpassPair (d, 2 * j, 2 * j + 1, x, coef, r.diffSplit[j].whole, r.diffSplit[6 + j].whole,
                         F4::load (r.diffFractions[j]));
    return x;
}

// The mode's input diffusers, left and right chains in step.
MLX_FORCE_INLINE void diffuseInput (SpaceState& st, LineGroup<12>& d, const Reads& r, const Limits& lim,
                                    const Voicing& v, const SpaceGlides& g, float& xl, float& xr) noexcept
{
    F4 x = F4::set (xl, xr, xl, xr);
    const F4 coef = F4::fill (v.diffCoef);
    if (r.diffSettled)
    {
        // The modes use four or six: a fixed count unrolls the chain.
        if (v.diffusers == 4)
            x = settledDiffusers<4> (d, r, x, coef, 4);
        else if (v.diffusers == 6)
            x = settledDiffusers<6> (d, r, x, coef, 6);
        else
            x = settledDiffusers<6> (d, r, x, coef, v.diffusers);
    }
    else
    {
        for (int j = 0; j < v.diffusers; ++j)
        {
            auto& dl = st.diffusers[j];
            auto& dr = st.diffusers[6 + j];
            dl.delay += (st.chunk.targets.diffusers[j] - dl.delay) * (1.0f - g.aSlow);
            dr.delay += (st.chunk.targets.diffusers[6 + j] - dr.delay) * (1.0f - g.aSlow);
            x = allpassPair (d, 2 * j, 2 * j + 1, x, coef, SplitDistance (limit (0.0f, lim.diff, dl.delay)),
                             SplitDistance (limit (0.0f, lim.diff, dr.delay)));
        }
    }
    d.advance (2 * v.diffusers);
    alignas (16) float out[4];
    x.store (out);
    xl = out[0];
    xr = out[1];
}

// Bloom: the mono signal through three allpasses, blended into both sides.
MLX_FORCE_INLINE void bloom (SpaceState& st, LineGroup<3>& lines, const Reads& r, const Limits& lim,
                             const SpaceGlides& g, float& xl, float& xr) noexcept
{
    const float b = st.bloomAmount;
    const float coef = bloomCoefBase + bloomCoefPerAmount * b;
    float mono = (xl + xr) * 0.5f;
    if (r.bloomSettled)
    {
        for (int j = 0; j < 3; ++j)
            mono = allpassAt (lines, j, mono, coef, r.bloomSplit[j].whole, r.bloomSplit[j].fraction);
    }
    else
    {
        for (int j = 0; j < 3; ++j)
        {
            auto& ap = st.bloomAllpasses[j];
            ap.delay += (st.chunk.targets.bloom[j] - ap.delay) * (1.0f - g.aSlow);
            const SplitDistance d (limit (0.0f, lim.bloom, ap.delay));
            mono = allpassAt (lines, j, mono, coef, d.whole, d.fraction);
        }
    }
    lines.advance();
    xl = xl * (1.0f - bloomDryLoss * b) + bloomWet * b * mono;
    xr = xr * (1.0f - bloomDryLoss * b) + bloomWet * b * mono;
}

// The output diffusers (fixed, not scaled by size), then the output high-pass.
MLX_FORCE_INLINE void diffuseOutput (SpaceState& st, LineGroup<4>& lines, const Reads& r, float& yl, float& yr) noexcept
{
    const F4 coef = F4::fill (outputDiffuserCoef);
    F4 y = F4::set (yl, yr, yl, yr);
    y = allpassPair (lines, 0, 2, y, coef, r.outSplit[0].whole, r.outSplit[2].whole, F4::load (r.outFractions[0]));
    y = allpassPair (lines, 1, 3, y, coef, r.outSplit[1].whole, r.outSplit[3].whole, F4::load (r.outFractions[1]));
    lines.advance();
    alignas (16) float out[4];
    y.store (out);
    yl = out[0] - onePoleStep (st.outHpStates[0], out[0], st.chunk.aOutHp);
    yr = out[1] - onePoleStep (st.outHpStates[1], out[1], st.chunk.aOutHp);
}

// Shimmer: two crossfaded reads closing in at one sample per sample, an octave up,
// band-limited and saturated; the value returns into the input at the next sample.
MLX_FORCE_INLINE void shimmer (SpaceState& st, LineGroup<1>& line, const Limits& lim, float window, float step,
                               float yl, float yr) noexcept
{
    line.data[0][line.write] = (yl + yr) * 0.5f;
    line.advance();
    st.shimmerPhase += step; // 1 / window
    if (st.shimmerPhase >= 1.0f)
        st.shimmerPhase -= 1.0f;
    float phase2 = st.shimmerPhase + 0.5f;
    if (phase2 >= 1.0f)
        phase2 -= 1.0f;
    const SplitDistance d1 (limit (0.0f, lim.shimmer, 1.0f + (1.0f - st.shimmerPhase) * window));
    const SplitDistance d2 (limit (0.0f, lim.shimmer, 1.0f + (1.0f - phase2) * window));
    const float r1 = readAt (line.data[0], line.write, line.mask, d1.whole, d1.fraction);
    const float r2 = readAt (line.data[0], line.write, line.mask, d2.whole, d2.fraction);
    const float sn = std::sin (juce::MathConstants<float>::pi * st.shimmerPhase);
    const float w = sn * sn;
    float out = r1 * w + r2 * (1.0f - w);
    out -= onePoleStep (st.shimmerHpState, out, st.chunk.aShimmerHp);
    out = onePoleStep (st.shimmerLpState, out, st.chunk.aShimmerLp);
    st.shimmerValue = saturate (limit (-3.0f, 3.0f, out));
}

// Vintage output: sample-and-hold at the vintage rate, the square-root quantiser, and
// two lowpasses at the vintage bandwidth.
MLX_FORCE_INLINE void vintageOutput (SpaceState& st, float ratio, float q, float& yl, float& yr) noexcept
{
    if (ratio > 0.0f)
    {
        st.holdPhase += ratio;
        if (st.holdPhase >= 1.0f)
        {
            st.holdPhase -= 1.0f;
            st.held[0] = yl;
            st.held[1] = yr;
        }
        yl = st.held[0];
        yr = st.held[1];
    }
    if (q > 0.0f)
    {
        yl = quantise (yl, q);
        yr = quantise (yr, q);
    }
    const float a = st.chunk.aVintage;
    yl = onePoleStep (st.vintageOut[1], onePoleStep (st.vintageOut[0], yl, a), a);
    yr = onePoleStep (st.vintageOut[3], onePoleStep (st.vintageOut[2], yr, a), a);
}

// Moves the write positions on as the samples written would have (all zeros, which
// the lines already hold).
void skipWrites (SpaceState& st, int samples, int bloomSamples, int shimmerSamples, int diffuserCount) noexcept
{
    for (auto& l : st.predelayLines)
        l.skip (samples);
    for (int j = 0; j < diffuserCount; ++j)
    {
        st.diffusers[j].line.skip (samples);
        st.diffusers[6 + j].line.skip (samples);
    }
    for (auto& b : st.bloomAllpasses)
        b.line.skip (bloomSamples);
    for (int i = 0; i < 8; ++i)
    {
        st.lines[i].skip (samples);
        st.loopA[i].line.skip (samples);
        st.loopB[i].line.skip (samples);
    }
    for (auto& d : st.outputDiffusers)
        d.line.skip (samples);
    st.shimmerLine.skip (shimmerSamples);
}
} // namespace

// The rest path: the full path's per-sample steps minus everything that only carries signal: with
// every line and filter state at zero and zero input, each of those yields zero.
void restSpace (SpaceState& st, float* left, float* right, int numSamples, const SpaceSettings& settings,
                const SpaceGlides& g) noexcept
{
    const float sr = (float) st.sampleRate;
    const float k = sr / 1000.0f;
    const int m = juce::jlimit (0, 5, settings.mode);
    const int vint = juce::jlimit (0, 3, settings.vintage);
    const float predelayTarget = juce::jlimit (0.0f, maxPredelayMs, settings.predelayMs) * k;
    const float kSlow = 1.0f - g.aSlow;
    const Voicing* v = &voicingFor (st.mode);

    // Writes since the chunk start or the last layout, applied to the write indices in one go.
    int pushed = 0, bloomPushed = 0, shimmerPushed = 0;

    for (int n = 0; n < numSamples; ++n)
    {
        const bool sameMode = (m == st.mode);
        st.fade += ((sameMode ? 1.0f : 0.0f) - st.fade) * (1.0f - g.aFade);
        if (! sameMode && st.fade < fadeSwitchLevel)
        {
            skipWrites (st, pushed, bloomPushed, shimmerPushed, v->diffusers);
            pushed = bloomPushed = shimmerPushed = 0;
            st.layOut (m, settings.size);
            st.fade = 0.0f;
            st.computeChunk (settings);
            v = &voicingFor (st.mode);
        }

        const auto& targets = st.chunk.targets;
        st.predelay += (predelayTarget - st.predelay) * (1.0f - g.aSlow);
        st.modulation += (settings.mod - st.modulation) * (1.0f - g.aMod);
        st.shimmerAmount += (v->shimmer - st.shimmerAmount) * (1.0f - g.aMod);
        st.bloomAmount += (v->bloom - st.bloomAmount) * (1.0f - g.aMod);
        st.earlyLevel += (v->early - st.earlyLevel) * (1.0f - g.aMod);

        for (int j = 0; j < v->diffusers; ++j)
        {
            st.diffusers[j].delay += (targets.diffusers[j] - st.diffusers[j].delay) * (1.0f - g.aSlow);
            st.diffusers[6 + j].delay += (targets.diffusers[6 + j] - st.diffusers[6 + j].delay) * (1.0f - g.aSlow);
        }
        if (st.bloomAmount > amountOff)
        {
            for (int j = 0; j < 3; ++j)
                st.bloomAllpasses[j].delay += (targets.bloom[j] - st.bloomAllpasses[j].delay) * (1.0f - g.aSlow);
            ++bloomPushed;
        }

        for (int i = 0; i < 8; ++i)
            st.lineDelays[i] += (targets.lines[i] - st.lineDelays[i]) * kSlow;
        st.phasorA.rotate();
        st.phasorB.rotate();
        st.drift.countDown();
        for (int i = 0; i < 8; ++i)
            st.drift.value[i] += (st.drift.target[i] - st.drift.value[i]) * st.drift.coefficient[i];
        for (int i = 0; i < 8; ++i)
        {
            st.loopA[i].delay += (targets.loopA[i] - st.loopA[i].delay) * kSlow;
            st.loopB[i].delay += (targets.loopB[i] - st.loopB[i].delay) * kSlow;
        }

        if (st.shimmerAmount > amountOff)
        {
            st.shimmerPhase += 1.0f / g.shimmerWindow;
            if (st.shimmerPhase >= 1.0f)
                st.shimmerPhase -= 1.0f;
            ++shimmerPushed;
        }

        // The held pair would take the (zero) output; it is zero already.
        if (vint > 0 && g.ratio > 0.0f)
        {
            st.holdPhase += g.ratio;
            if (st.holdPhase >= 1.0f)
                st.holdPhase -= 1.0f;
        }
        ++pushed;
    }
    skipWrites (st, pushed, bloomPushed, shimmerPushed, v->diffusers);

    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);
}

void runSpace (SpaceState& st, float* left, float* right, int numSamples, const SpaceSettings& chunkSettings,
               const SpaceGlides& glides) noexcept
{
    // Copies, so the sample loop keeps them in registers rather than reloading them after
    // every store into a line, which the compiler must assume may alias them.
    const SpaceSettings settings = chunkSettings;
    const SpaceGlides g = glides;
    const float shimmerStep = 1.0f / g.shimmerWindow;
    const float sr = (float) st.sampleRate;
    const float k = sr / 1000.0f;
    const int m = juce::jlimit (0, 5, settings.mode);
    const int vint = juce::jlimit (0, 3, settings.vintage);
    const float decay = juce::jlimit (0.1f, 60.0f, settings.decay);

    const int bits = vintageBits()[(size_t) vint];
    const float q = bits > 0 ? std::pow (2.0f, (float) (bits - 1)) : 0.0f;
    const float predelayTarget = juce::jlimit (0.0f, maxPredelayMs, settings.predelayMs) * k;
    const float outGain = outputGainBase / std::sqrt (1.0f + decay / outputGainDecaySeconds);

    const Limits lim { (float) (st.predelayLines[0].mask - readMargin), (float) (st.diffusers[0].line.mask - readMargin),
                       (float) (st.bloomAllpasses[0].line.mask - readMargin),
                       (float) (st.outputDiffusers[0].line.mask - readMargin), (float) (st.shimmerLine.mask - readMargin) };
    const Voicing* v = &voicingFor (st.mode);

    Network n;
    n.maxLine = (float) (st.lines[0].mask - readMargin);
    n.maxA = (float) (st.loopA[0].line.mask - readMargin);
    n.maxB = (float) (st.loopB[0].line.mask - readMargin);
    n.kSlow = 1.0f - g.aSlow;
    n.kLowCut = 1.0f - st.chunk.aLowCut;
    n.gA = v->loopCoef;
    n.gB = loopBCoefShare * v->loopCoef;
    Reads r;
    Groups groups;
    PredelayRun ahead;
    for (int j = 0; j < 4; ++j)
        r.outSplit[j] = SplitDistance (juce::jmin (lim.out, st.outputDiffusers[j].delay));
    storePairFractions (r.outSplit[0], r.outSplit[2], r.outFractions[0]);
    storePairFractions (r.outSplit[1], r.outSplit[3], r.outFractions[1]);
    gather (st, n, groups, r, lim, v->diffusers, predelayTarget);

    alignas (32) float inputGain[8];
    for (int i = 0; i < 8; ++i)
        inputGain[i] = lineInputGain * lineInputSign[i];

    // Glides already at their targets stay there for the chunk (until a new layout), so
    // their steps can be left out.
    struct SteadyGlides
    {
        bool fade, modulation, amounts;
    } steady { m == st.mode && glideSettled (st.fade, 1.0f, 1.0f - g.aFade),
               glideSettled (st.modulation, settings.mod, 1.0f - g.aMod),
               glideSettled (st.shimmerAmount, v->shimmer, 1.0f - g.aMod)
                   && glideSettled (st.bloomAmount, v->bloom, 1.0f - g.aMod)
                   && glideSettled (st.earlyLevel, v->early, 1.0f - g.aMod) };

    for (int s = 0; s < numSamples; ++s)
    {
        // 1. Mode change: fade out, lay the new mode out on silence, fade in.
        const bool sameMode = (m == st.mode);
        if (! steady.fade)
            st.fade += ((sameMode ? 1.0f : 0.0f) - st.fade) * (1.0f - g.aFade);
        if (! sameMode && st.fade < fadeSwitchLevel)
        {
            scatter (st, n, groups);
            steady = {};
            st.layOut (m, settings.size);
            st.fade = 0.0f;
            st.computeChunk (settings);
            v = &voicingFor (st.mode);
            n.kLowCut = 1.0f - st.chunk.aLowCut;
            n.gA = v->loopCoef;
            n.gB = loopBCoefShare * v->loopCoef;
            gather (st, n, groups, r, lim, v->diffusers, predelayTarget);
        }
        // 2. Glides.
        if (! r.predelaySettled)
            st.predelay += (predelayTarget - st.predelay) * (1.0f - g.aSlow);
        if (! steady.modulation)
            st.modulation += (settings.mod - st.modulation) * (1.0f - g.aMod);
        if (! steady.amounts)
        {
            st.shimmerAmount += (v->shimmer - st.shimmerAmount) * (1.0f - g.aMod);
            st.bloomAmount += (v->bloom - st.bloomAmount) * (1.0f - g.aMod);
            st.earlyLevel += (v->early - st.earlyLevel) * (1.0f - g.aMod);
        }

        // 3 to 5. Pre-delay, early reflections, input band-limiting and vintage bandwidth,
        // over a run of samples where they can.
        float xl, xr, earlyL = 0.0f, earlyR = 0.0f;
        if (! ahead.holds (s) && sameMode && r.predelaySettled)
            ahead.fill (st, groups.predelay, r, st.earlyLevel != 0.0f || v->early != 0.0f, vint > 0, left, right,
                        s, numSamples);
        if (ahead.holds (s))
        {
            const int i = s - ahead.start;
            xl = ahead.xl[i];
            xr = ahead.xr[i];
            if (st.earlyLevel > amountOff)
            {
                earlyL = ahead.earlyL[i] * (earlyMix * st.earlyLevel);
                earlyR = ahead.earlyR[i] * (earlyMix * st.earlyLevel);
            }
        }
        else
        {
            predelayInput (st, groups.predelay, r, lim, left[s], right[s], xl, xr);
            if (st.earlyLevel > amountOff)
                earlyReflections (st, groups.predelay, r, lim.pre, earlyL, earlyR);
            // 5. Input band-limiting and vintage bandwidth.
            bandLimitInput (st.inputStates, st.vintageIn, st.chunk, vint > 0, xl, xr);
        }
        // The shimmer's return.
        xl += st.shimmerAmount * st.shimmerValue;
        xr += st.shimmerAmount * st.shimmerValue;
        // 6. Input diffusers.
        diffuseInput (st, groups.diffusers, r, lim, *v, g, xl, xr);
        // 7. Bloom: a slow mono smear blended into both sides.
        if (st.bloomAmount > amountOff)
            bloom (st, groups.bloom, r, lim, g, xl, xr);

        // 8 to 10. The network: its lines, the feedback matrix with the diffused input, and
        // the output taps, to which the early reflections add.
        float yl, yr;
        NetLanes feedback[netGroups];
        networkReads (st, n, n.lines.write, feedback, yl, yr);
        networkInput (n, feedback, xl, xr, inputGain);
        yl += earlyL;
        yr += earlyR;

        // 11. Output diffusers (fixed, not scaled by size), then the output high-pass.
        diffuseOutput (st, groups.output, r, yl, yr);
        // 12. Shimmer: fed back into the input at the next sample.
        if (st.shimmerAmount > amountOff)
            shimmer (st, groups.shimmer, lim, g.shimmerWindow, shimmerStep, yl, yr);
        else
            st.shimmerValue = 0.0f;
        // 13. Vintage: sample-and-hold, square-root quantiser, band limit.
        if (vint > 0)
            vintageOutput (st, g.ratio, q, yl, yr);

        left[s] = yl * outGain * st.fade;
        right[s] = yr * outGain * st.fade;
    }
    scatter (st, n, groups);
}
} // namespace MLX_TARGET
} // namespace twk::space
