#include "engine/kernels/EntryPoints.h"
#include "engine/kernels/SpaceStages.h"

// The space reverb's chunk loop, compiled once per instruction set: the eight network
// lines run as one eight-lane step with AVX2, as two four-lane steps otherwise.
//
// One loop serves both paths. The running path carries the signal. The resting path
// runs while the reverb and its input are exactly silent (SpaceReverb::process): every
// line and filter state is zero and would stay zero, so it leaves out everything that
// carries signal and moves only what moves without it (fade, glides, phasors, drift,
// the shimmer's and the sample-and-hold's phases, write positions), step for step as
// the running path moves them, its output all zeros.
namespace twk::space
{
inline namespace MLX_TARGET
{
namespace
{
using NetLanes = WideLanes;
constexpr int netLanes = Lanes<NetLanes>::count;
constexpr int netGroups = 8 / netLanes;

// What the chunk fixes for every mode, in locals: the sample loop keeps them in registers
// rather than reloading them after every store into a line, which the compiler must
// assume may alias them.
struct ChunkSteps
{
    float kSlow, kMod, kFade; // 1 - each glide coefficient
    float predelayTarget, outputGain, holdStep, quantiserSteps, shimmerWindow, shimmerStep;

    explicit ChunkSteps (const ChunkCoefficients& c) noexcept
        : kSlow (1.0f - c.aSlow), kMod (1.0f - c.aMod), kFade (1.0f - c.aFade), predelayTarget (c.predelayTarget),
          outputGain (c.outputGain), holdStep (c.holdStep), quantiserSteps (c.quantiserSteps),
          shimmerWindow (c.shimmerWindow), shimmerStep (1.0f / c.shimmerWindow)
    {
    }
};

// How far each kind of line can be read back.
struct ReadLimits
{
    float pre, diff, bloom, out, shimmer;
};

// Reads at glided distances whose glides have settled, split once for the chunk (and
// again after a new layout).
struct SettledReads
{
    bool diffSettled = false, bloomSettled = false, predelaySettled = false;
    SplitDistance diffSplit[12], bloomSplit[3], outSplit[4], preSplit;
    alignas (16) float diffFractions[6][4], outFractions[2][4]; // per left-right pair, for allpassPair
    alignas (32) std::int32_t tapWholeL[12], tapWholeR[12];
    alignas (32) float tapFractionL[12], tapFractionR[12];
    int preFarthest = 0; // the farthest settled pre-delay read, whole samples
};

// The write positions of the lines that move together, for the chunk.
struct LineGroups
{
    LineGroup<2> predelay;
    LineGroup<12> diffusers; // left and right of each of the mode's diffusers in turn
    LineGroup<3> bloom;
    LineGroup<4> output;
    LineGroup<1> shimmer;
    int diffusersInUse = 0;

    void take (SpaceLines& lines, int inUse) noexcept
    {
        predelay.take (lines.predelay);
        bloom.take (lines.bloom);
        output.take (lines.output);
        shimmer.take (&lines.shimmer);
        diffusersInUse = inUse;
        DelayLine* pairs[12];
        for (int j = 0; j < inUse; ++j)
        {
            pairs[2 * j] = &lines.diffusers[j];
            pairs[2 * j + 1] = &lines.diffusers[6 + j];
        }
        diffusers.take (pairs, 2 * inUse);
    }

    void handBack (SpaceLines& lines) const noexcept
    {
        predelay.handBack (lines.predelay);
        bloom.handBack (lines.bloom);
        output.handBack (lines.output);
        shimmer.handBack (&lines.shimmer);
        for (int j = 0; j < diffusersInUse; ++j)
            lines.diffusers[j].write = lines.diffusers[6 + j].write = diffusers.write;
    }
};

// Glides that have reached their targets stay there for the chunk (until a new layout),
// so their steps can be left out.
struct SettledGlides
{
    bool fade = false, modulation = false, amounts = false;
};

// The lines' write positions and what the chunk fixes about the reads, taken from the
// state at the chunk's start and after a new layout.
MLX_FORCE_INLINE void gather (SpaceState& st, NetworkLanes& n, LineGroups& groups, SettledReads& r,
                              const ReadLimits& lim, int diffusers, float predelayTarget) noexcept
{
    const auto& targets = st.chunk.targets;
    n.lines.take (st.lines.network);
    n.apA.take (st.lines.loopA);
    n.apB.take (st.lines.loopB);
    groups.take (st.lines, diffusers);
    for (int i = 0; i < 8; ++i)
        n.fed[i] = (1.0f - st.chunk.damping[i]) * st.chunk.lineGain[i];
    r.diffSettled = true;
    for (int j = 0; j < diffusers; ++j)
    {
        r.diffSettled = r.diffSettled && glideSettled (st.delays.diffusers[j], targets.diffusers[j], n.kSlow)
                        && glideSettled (st.delays.diffusers[6 + j], targets.diffusers[6 + j], n.kSlow);
        r.diffSplit[j] = SplitDistance (limit (0.0f, lim.diff, st.delays.diffusers[j]));
        r.diffSplit[6 + j] = SplitDistance (limit (0.0f, lim.diff, st.delays.diffusers[6 + j]));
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
        r.preFarthest = larger (larger (r.preFarthest, r.tapWholeL[t]), r.tapWholeR[t]);
    n.delaysSettled = true;
    for (int i = 0; i < 8; ++i)
        n.delaysSettled = n.delaysSettled && glideSettled (st.delays.lines[i], targets.lines[i], n.kSlow)
                          && glideSettled (st.delays.loopA[i], targets.loopA[i], n.kSlow);
    n.apBSettled = true;
    for (int i = 0; i < 8; ++i)
    {
        n.apBSettled = n.apBSettled && glideSettled (st.delays.loopB[i], targets.loopB[i], n.kSlow);
        const SplitDistance d (limit (0.0f, n.maxB, st.delays.loopB[i]));
        n.apBWhole[i] = d.whole;
        n.apBFraction[i] = d.fraction;
    }
    r.bloomSettled = true;
    for (int j = 0; j < 3; ++j)
    {
        r.bloomSettled = r.bloomSettled && glideSettled (st.delays.bloom[j], targets.bloom[j], n.kSlow);
        r.bloomSplit[j] = SplitDistance (limit (0.0f, lim.bloom, st.delays.bloom[j]));
    }
}

// The write positions back into the lines.
MLX_FORCE_INLINE void scatter (SpaceState& st, const NetworkLanes& n, const LineGroups& groups) noexcept
{
    n.lines.handBack (st.lines.network);
    n.apA.handBack (st.lines.loopA);
    n.apB.handBack (st.lines.loopB);
    groups.handBack (st.lines);
}

// Early reflections straight from the pre-delay lines, 0.5 x level x the taps' sum.
void earlyReflections (const SpaceState& st, const LineGroup<2>& pre, const SettledReads& r, float maxPre,
                       float& earlyL, float& earlyR) noexcept
{
    alignas (32) float tapL[12], tapR[12];
    const auto& targets = st.chunk.targets;
    const auto taps = [&] (auto lanes, int t0) {
        using V = decltype (lanes);
        earlyTaps<V> (pre.data[0], pre.write, pre.mask, t0, r.predelaySettled, r.tapWholeL, r.tapFractionL,
                      st.predelay, targets.earlyLeft, maxPre, st.earlyGainL, tapL);
        earlyTaps<V> (pre.data[1], pre.write, pre.mask, t0, r.predelaySettled, r.tapWholeR, r.tapFractionR,
                      st.predelay, targets.earlyRight, maxPre, st.earlyGainR, tapR);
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
MLX_FORCE_INLINE void predelayInput (SpaceState& st, LineGroup<2>& pre, const SettledReads& r, const ReadLimits& lim,
                                     float inL, float inR, float& xl, float& xr) noexcept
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
// pair of each side, as Filter lays them out).
MLX_FORCE_INLINE void bandLimitInput (float* states, float* vintageStates, const ChunkCoefficients& c, bool vintage,
                                      float& xl, float& xr) noexcept
{
    xl -= onePoleStep (states[0], xl, c.aInHp);
    xr -= onePoleStep (states[1], xr, c.aInHp);
    xl = onePoleStep (states[2], xl, c.aTone);
    xr = onePoleStep (states[3], xr, c.aTone);
    if (vintage)
    {
        xl = onePoleStep (vintageStates[1], onePoleStep (vintageStates[0], xl, c.aVintage), c.aVintage);
        xr = onePoleStep (vintageStates[3], onePoleStep (vintageStates[2], xr, c.aVintage), c.aVintage);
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

    void fill (SpaceState& st, LineGroup<2>& pre, const SettledReads& r, bool withEarly, bool vintage,
               const float* left, const float* right, int s, int numSamples) noexcept
    {
        start = s;
        count = smaller (smaller (most, numSamples - s), pre.mask + 1 - r.preFarthest - readMargin);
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
        readRun (pre.data[0], pre.mask, behindFirst, r.preSplit, xl);
        readRun (pre.data[1], pre.mask, behindFirst, r.preSplit, xr);
        // The filter states in locals for the run, so they stay in registers.
        float states[4], vintageStates[4];
        copyN (st.filters + Filter::inputHigh, 4, states);
        copyN (st.filters + Filter::vintageIn, 4, vintageStates);
        for (int i = 0; i < count; ++i)
            bandLimitInput (states, vintageStates, st.chunk, vintage, xl[i], xr[i]);
        copyN (states, 4, st.filters + Filter::inputHigh);
        copyN (vintageStates, 4, st.filters + Filter::vintageIn);
        if (withEarly)
        {
            sumTaps (pre.data[0], pre.mask, behindFirst, r.tapWholeL, r.tapFractionL, st.earlyGainL, earlyL);
            sumTaps (pre.data[1], pre.mask, behindFirst, r.tapWholeR, r.tapFractionR, st.earlyGainR, earlyR);
        }
    }

private:
    // Per sample, the linear read at d behind it, as readAt reads it, in runs of
    // consecutive samples on either side of the line's end.
    void readRun (const float* line, int mask, int behindFirst, SplitDistance d, float* reads) const noexcept
    {
        const int from = (behindFirst - d.whole) & mask;
        const int beforeWrap = smaller (count, mask + 1 - from);
        readLinearRun (line + from, d.fraction, reads, beforeWrap);
        readLinearRun (line, d.fraction, reads + beforeWrap, count - beforeWrap);
    }

    static void readLinearRun (const float* older, float f, float* reads, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float newer = older[i + 1];
            reads[i] = newer + (older[i] - newer) * f;
        }
    }

    // Per sample, 0 + tap 0 + ... + tap 11 in that order, each tap its linear read
    // times its gain.
    void sumTaps (const float* line, int mask, int behindFirst, const std::int32_t* whole, const float* fraction,
                  const float* gains, float* sums) const noexcept
    {
        fillN (sums, count, 0.0f);
        for (int t = 0; t < 12; ++t)
        {
            // The older sample of the pair runs on from `from`, wrapping to 0 after the end
            // (the pair's newer sample past the end is the line's repeated start).
            const int from = (behindFirst - whole[t]) & mask;
            const int beforeWrap = smaller (count, mask + 1 - from);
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
// loop-allpass outputs make the taps. Nothing here depends on this sample's input. At
// rest only the modulators, delays and write positions move.
template <bool Resting>
MLX_FORCE_INLINE void networkReads (SpaceState& st, NetworkLanes& n, int lineWrite, NetLanes* feedback, float& yl,
                                    float& yr) noexcept
{
    rotatePhasors<NetLanes> (st.phasorA);
    rotatePhasors<NetLanes> (st.phasorB);
    countDownDrift<NetLanes> (st.drift);
    const float depth = (modDepthFloor + modDepthSpan * st.modulation) * st.chunk.modDepth;
    NetLanes o[netGroups];
    for (int h = 0; h < netGroups; ++h)
    {
        const auto motion = moveLines<NetLanes> (n, st, h * netLanes);
        if constexpr (Resting)
        {
            if (! n.apBSettled)
                moveLoopB<NetLanes> (n, st, h * netLanes);
        }
        else
        {
            feedback[h] = runLines<NetLanes> (n, st, h * netLanes, motion, lineWrite, depth, o[h]);
        }
    }
    n.apA.advance();
    n.apB.advance();
    if constexpr (Resting)
        return;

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
MLX_FORCE_INLINE void networkInput (NetworkLanes& n, const NetLanes* feedback, float xl, float xr,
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
MLX_FORCE_INLINE F4 settledDiffusers (LineGroup<12>& d, const SettledReads& r, F4 x, F4 coef, int count) noexcept
{
    for (int j = 0; j < most && j < count; ++j)
        x = allpassPair (d, 2 * j, 2 * j + 1, x, coef, r.diffSplit[j].whole, r.diffSplit[6 + j].whole,
                         F4::load (r.diffFractions[j]));
    return x;
}

// The mode's input diffusers, left and right chains in step.
template <bool Resting>
MLX_FORCE_INLINE void diffuseInput (SpaceState& st, LineGroup<12>& d, const SettledReads& r, const ReadLimits& lim,
                                    const Voicing& v, float kSlow, float& xl, float& xr) noexcept
{
    F4 x {};
    if constexpr (! Resting)
        x = F4::set (xl, xr, xl, xr);
    const F4 coef = F4::fill (v.diffCoef);
    if (r.diffSettled)
    {
        // The modes use four or six: a fixed count unrolls the chain.
        if constexpr (! Resting)
        {
            if (v.diffusers == 4)
                x = settledDiffusers<4> (d, r, x, coef, 4);
            else if (v.diffusers == 6)
                x = settledDiffusers<6> (d, r, x, coef, 6);
            else
                x = settledDiffusers<6> (d, r, x, coef, v.diffusers);
        }
    }
    else
    {
        auto* delays = st.delays.diffusers;
        const auto* targets = st.chunk.targets.diffusers;
        for (int j = 0; j < v.diffusers; ++j)
        {
            delays[j] = glide (delays[j], targets[j], kSlow);
            delays[6 + j] = glide (delays[6 + j], targets[6 + j], kSlow);
            if constexpr (! Resting)
                x = allpassPair (d, 2 * j, 2 * j + 1, x, coef, SplitDistance (limit (0.0f, lim.diff, delays[j])),
                                 SplitDistance (limit (0.0f, lim.diff, delays[6 + j])));
        }
    }
    d.advance (2 * v.diffusers);
    if constexpr (! Resting)
    {
        alignas (16) float out[4];
        x.store (out);
        xl = out[0];
        xr = out[1];
    }
}

// Bloom: the mono signal through three allpasses, blended into both sides.
template <bool Resting>
MLX_FORCE_INLINE void bloom (SpaceState& st, LineGroup<3>& lines, const SettledReads& r, const ReadLimits& lim,
                             float kSlow, float& xl, float& xr) noexcept
{
    const float b = st.bloomAmount;
    const float coef = bloomCoefBase + bloomCoefPerAmount * b;
    float mono = 0.0f;
    if constexpr (! Resting)
        mono = (xl + xr) * 0.5f;
    if (r.bloomSettled)
    {
        if constexpr (! Resting)
            for (int j = 0; j < 3; ++j)
                mono = allpassAt (lines, j, mono, coef, r.bloomSplit[j].whole, r.bloomSplit[j].fraction);
    }
    else
    {
        for (int j = 0; j < 3; ++j)
        {
            float& delay = st.delays.bloom[j];
            delay = glide (delay, st.chunk.targets.bloom[j], kSlow);
            if constexpr (! Resting)
            {
                const SplitDistance d (limit (0.0f, lim.bloom, delay));
                mono = allpassAt (lines, j, mono, coef, d.whole, d.fraction);
            }
        }
    }
    lines.advance();
    if constexpr (! Resting)
    {
        xl = xl * (1.0f - bloomDryLoss * b) + bloomWet * b * mono;
        xr = xr * (1.0f - bloomDryLoss * b) + bloomWet * b * mono;
    }
}

// The output diffusers (fixed, not scaled by size), then the output high-pass.
MLX_FORCE_INLINE void diffuseOutput (SpaceState& st, LineGroup<4>& lines, const SettledReads& r, float& yl,
                                     float& yr) noexcept
{
    const F4 coef = F4::fill (outputDiffuserCoef);
    F4 y = F4::set (yl, yr, yl, yr);
    y = allpassPair (lines, 0, 2, y, coef, r.outSplit[0].whole, r.outSplit[2].whole, F4::load (r.outFractions[0]));
    y = allpassPair (lines, 1, 3, y, coef, r.outSplit[1].whole, r.outSplit[3].whole, F4::load (r.outFractions[1]));
    lines.advance();
    alignas (16) float out[4];
    y.store (out);
    yl = out[0] - onePoleStep (st.filters[Filter::outputHigh], out[0], st.chunk.aOutHp);
    yr = out[1] - onePoleStep (st.filters[Filter::outputHigh + 1], out[1], st.chunk.aOutHp);
}

// Shimmer: two crossfaded reads closing in at one sample per sample, an octave up,
// band-limited and saturated; the value returns into the input at the next sample.
template <bool Resting>
MLX_FORCE_INLINE void shimmer (SpaceState& st, LineGroup<1>& line, const ReadLimits& lim, float window, float step,
                               float yl, float yr) noexcept
{
    if constexpr (! Resting)
        line.data[0][line.write] = (yl + yr) * 0.5f;
    line.advance();
    st.shimmerPhase += step; // 1 / window
    if (st.shimmerPhase >= 1.0f)
        st.shimmerPhase -= 1.0f;
    if constexpr (Resting)
        return;

    float phase2 = st.shimmerPhase + 0.5f;
    if (phase2 >= 1.0f)
        phase2 -= 1.0f;
    const SplitDistance d1 (limit (0.0f, lim.shimmer, 1.0f + (1.0f - st.shimmerPhase) * window));
    const SplitDistance d2 (limit (0.0f, lim.shimmer, 1.0f + (1.0f - phase2) * window));
    const float r1 = readAt (line.data[0], line.write, line.mask, d1.whole, d1.fraction);
    const float r2 = readAt (line.data[0], line.write, line.mask, d2.whole, d2.fraction);
    constexpr float pi = 3.14159265358979f;
    const float sn = sine (pi * st.shimmerPhase);
    const float w = sn * sn;
    float out = r1 * w + r2 * (1.0f - w);
    out -= onePoleStep (st.filters[Filter::shimmerHigh], out, st.chunk.aShimmerHp);
    out = onePoleStep (st.filters[Filter::shimmerLow], out, st.chunk.aShimmerLp);
    st.filters[Filter::shimmerReturn] = saturate (limit (-3.0f, 3.0f, out));
}

// Vintage output: sample-and-hold at the vintage rate, the square-root quantiser, and
// two lowpasses at the vintage bandwidth.
template <bool Resting>
MLX_FORCE_INLINE void vintageOutput (SpaceState& st, float holdStep, float q, float& yl, float& yr) noexcept
{
    float* const held = st.filters + Filter::held;
    if (holdStep > 0.0f)
    {
        st.holdPhase += holdStep;
        if (st.holdPhase >= 1.0f)
        {
            st.holdPhase -= 1.0f;
            if constexpr (! Resting)
            {
                held[0] = yl;
                held[1] = yr;
            }
        }
        if constexpr (! Resting)
        {
            yl = held[0];
            yr = held[1];
        }
    }
    if constexpr (Resting)
        return;

    if (q > 0.0f)
    {
        quantise (yl, yr, q);
    }
    const float a = st.chunk.aVintage;
    float* const out = st.filters + Filter::vintageOut;
    yl = onePoleStep (out[1], onePoleStep (out[0], yl, a), a);
    yr = onePoleStep (out[3], onePoleStep (out[2], yr, a), a);
}

template <bool Resting>
void spaceChunk (SpaceState& st, float* left, float* right, int numSamples, const SpaceSettings& chunkSettings) noexcept
{
    // Copies, as ChunkSteps.
    const SpaceSettings settings = chunkSettings;
    const ChunkSteps steps (st.chunk);
    const int m = limit (0, 5, settings.mode);
    const int vint = limit (0, 3, settings.vintage);

    const auto& lines = st.lines;
    const ReadLimits lim { (float) (lines.predelay[0].mask - readMargin), (float) (lines.diffusers[0].mask - readMargin),
                           (float) (lines.bloom[0].mask - readMargin), (float) (lines.output[0].mask - readMargin),
                           (float) (lines.shimmer.mask - readMargin) };
    const Voicing* v = &voicingFor (st.mode);

    NetworkLanes n;
    n.maxLine = (float) (lines.network[0].mask - readMargin);
    n.maxA = (float) (lines.loopA[0].mask - readMargin);
    n.maxB = (float) (lines.loopB[0].mask - readMargin);
    n.kSlow = steps.kSlow;
    n.kLowCut = 1.0f - st.chunk.aLowCut;
    n.gA = v->loopCoef;
    n.gB = loopBCoefShare * v->loopCoef;
    SettledReads r;
    LineGroups groups;
    PredelayRun ahead;
    for (int j = 0; j < 4; ++j)
        r.outSplit[j] = SplitDistance (smaller (lim.out, st.outputDelays[j]));
    storePairFractions (r.outSplit[0], r.outSplit[2], r.outFractions[0]);
    storePairFractions (r.outSplit[1], r.outSplit[3], r.outFractions[1]);
    gather (st, n, groups, r, lim, v->diffusers, steps.predelayTarget);

    alignas (32) float inputGain[8];
    for (int i = 0; i < 8; ++i)
        inputGain[i] = lineInputGain * lineInputSign[i];

    SettledGlides settled { m == st.mode && glideSettled (st.fade, 1.0f, steps.kFade),
                            glideSettled (st.modulation, settings.mod, steps.kMod),
                            glideSettled (st.shimmerAmount, v->shimmer, steps.kMod)
                                && glideSettled (st.bloomAmount, v->bloom, steps.kMod)
                                && glideSettled (st.earlyLevel, v->early, steps.kMod) };

    for (int s = 0; s < numSamples; ++s)
    {
        // 1. Mode change: fade out, lay the new mode out on silence, fade in.
        const bool sameMode = (m == st.mode);
        if (! settled.fade)
            st.fade = glide (st.fade, sameMode ? 1.0f : 0.0f, steps.kFade);
        if (! sameMode && st.fade < fadeSwitchLevel)
        {
            scatter (st, n, groups);
            settled = {};
            st.layOut (m, settings.size);
            st.fade = 0.0f;
            st.computeChunk (settings);
            v = &voicingFor (st.mode);
            n.kLowCut = 1.0f - st.chunk.aLowCut;
            n.gA = v->loopCoef;
            n.gB = loopBCoefShare * v->loopCoef;
            gather (st, n, groups, r, lim, v->diffusers, steps.predelayTarget);
        }
        // 2. Glides.
        if (! r.predelaySettled)
            st.predelay = glide (st.predelay, steps.predelayTarget, steps.kSlow);
        if (! settled.modulation)
            st.modulation = glide (st.modulation, settings.mod, steps.kMod);
        if (! settled.amounts)
        {
            st.shimmerAmount = glide (st.shimmerAmount, v->shimmer, steps.kMod);
            st.bloomAmount = glide (st.bloomAmount, v->bloom, steps.kMod);
            st.earlyLevel = glide (st.earlyLevel, v->early, steps.kMod);
        }

        // 3 to 5. Pre-delay, early reflections, input band-limiting and vintage bandwidth,
        // over a run of samples where they can; then the shimmer's return.
        float xl = 0.0f, xr = 0.0f, earlyL = 0.0f, earlyR = 0.0f;
        if constexpr (Resting)
        {
            groups.predelay.advance();
        }
        else
        {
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
                bandLimitInput (st.filters + Filter::inputHigh, st.filters + Filter::vintageIn, st.chunk, vint > 0,
                                xl, xr);
            }
            xl += st.shimmerAmount * st.filters[Filter::shimmerReturn];
            xr += st.shimmerAmount * st.filters[Filter::shimmerReturn];
        }
        // 6. Input diffusers.
        diffuseInput<Resting> (st, groups.diffusers, r, lim, *v, steps.kSlow, xl, xr);
        // 7. Bloom: a slow mono smear blended into both sides.
        if (st.bloomAmount > amountOff)
            bloom<Resting> (st, groups.bloom, r, lim, steps.kSlow, xl, xr);

        // 8 to 10. The network: its lines, the feedback matrix with the diffused input, and
        // the output taps, to which the early reflections add.
        float yl = 0.0f, yr = 0.0f;
        NetLanes feedback[netGroups];
        networkReads<Resting> (st, n, n.lines.write, feedback, yl, yr);
        if constexpr (Resting)
        {
            n.lines.advance();
        }
        else
        {
            networkInput (n, feedback, xl, xr, inputGain);
            yl += earlyL;
            yr += earlyR;
        }

        // 11. Output diffusers (fixed, not scaled by size), then the output high-pass.
        if constexpr (Resting)
            groups.output.advance();
        else
            diffuseOutput (st, groups.output, r, yl, yr);
        // 12. Shimmer: fed back into the input at the next sample.
        if (st.shimmerAmount > amountOff)
            shimmer<Resting> (st, groups.shimmer, lim, steps.shimmerWindow, steps.shimmerStep, yl, yr);
        else
            st.filters[Filter::shimmerReturn] = 0.0f;
        // 13. Vintage: sample-and-hold, square-root quantiser, band limit.
        if (vint > 0)
            vintageOutput<Resting> (st, steps.holdStep, steps.quantiserSteps, yl, yr);

        // 14. Out, faded across mode changes.
        if constexpr (Resting)
        {
            left[s] = 0.0f;
            right[s] = 0.0f;
        }
        else
        {
            left[s] = yl * steps.outputGain * st.fade;
            right[s] = yr * steps.outputGain * st.fade;
        }
    }
    scatter (st, n, groups);
}
} // namespace

void runSpace (SpaceState& st, float* left, float* right, int numSamples, const SpaceSettings& settings) noexcept
{
    spaceChunk<false> (st, left, right, numSamples, settings);
}

void restSpace (SpaceState& st, float* left, float* right, int numSamples, const SpaceSettings& settings) noexcept
{
    spaceChunk<true> (st, left, right, numSamples, settings);
}
} // namespace MLX_TARGET
} // namespace twk::space
