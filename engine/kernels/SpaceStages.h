#pragma once

#include "engine/SpaceConstants.h"
#include "engine/SpaceState.h"
#include "engine/simd/Basics.h"
#include "engine/simd/Lanes.h"

#include <cstddef>
#include <cstdint>

// The space reverb's per-sample stages over its state, each written once for one line
// (V = float) or several side by side (the lane types). Included by the reverb's kernel
// only, so each copy of the kernels (engine/simd/Target.h) has its own.
namespace twk::space
{
inline namespace MLX_TARGET
{
using namespace mlx::simd;

// One step of a glide (or one-pole lowpass) toward target, k being 1 minus its
// coefficient: every glide of the reverb, of one value or of lanes.
template <class V>
MLX_FORCE_INLINE V glide (V value, V target, V k) noexcept
{
    return value + (target - value) * k;
}

// True when a glide step leaves value exactly as it is: it then keeps it for as long as
// the target holds, so the step can be left out and reads at value set up once.
MLX_FORCE_INLINE bool glideSettled (float value, float target, float k) noexcept
{
    return bitsOf (glide (value, target, k)) == bitsOf (value);
}

// The one-pole lowpass with coefficient a, returning the new state.
MLX_FORCE_INLINE float onePoleStep (float& state, float in, float a) noexcept
{
    state = glide (state, in, 1.0f - a);
    return state;
}

// Lane-wise min (upper, max (lower, v)).
template <class V>
MLX_FORCE_INLINE V clampLanes (float lower, float upper, V v) noexcept
{
    return minOf (Lanes<V>::fill (upper), maxOf (Lanes<V>::fill (lower), v));
}

// Lines written together, once each per sample (a mode's input diffusers, the network's
// lines, the pre-delay pair...), share one write position: over a chunk the group keeps
// it in one place and hands it back to its lines at the end.
template <int N>
struct LineGroup
{
    float* data[(std::size_t) N];
    int mask = 0;
    int write = 0;

    // The first n of lines, which have one size and write position.
    void take (DelayLine* const* lines, int n = N) noexcept
    {
        mask = lines[0]->mask;
        write = lines[0]->write;
        for (int k = 0; k < n; ++k)
            data[k] = lines[k]->samples.data;
    }

    void take (DelayLine* lines, int n = N) noexcept
    {
        DelayLine* each[(std::size_t) N];
        for (int k = 0; k < n; ++k)
            each[k] = lines + k;
        take (each, n);
    }

    void handBack (DelayLine* const* lines, int n = N) const noexcept
    {
        for (int k = 0; k < n; ++k)
            lines[k]->write = write;
    }

    void handBack (DelayLine* lines, int n = N) const noexcept
    {
        for (int k = 0; k < n; ++k)
            lines[k].write = write;
    }

    // After this step's samples went in: the ones that fall on a line's first samples are
    // repeated past its end (DelayLine), and the position moves on.
    MLX_FORCE_INLINE void advance (int n = N) noexcept
    {
        if (write < DelayLine::mirrored)
            repeatStart (n);
        write = (write + 1) & mask;
    }

private:
    MLX_RARE_PATH void repeatStart (int n) const noexcept
    {
        for (int k = 0; k < n; ++k)
            data[k][mask + 1 + write] = data[k][write];
    }
};

// Linear read whole + f samples behind the newest sample of a line of a group.
MLX_FORCE_INLINE float readAt (const float* data, int write, int mask, int whole, float f) noexcept
{
    const float* older = data + ((write - 2 - whole) & mask);
    const float a = older[1];
    return a + (older[0] - a) * f;
}

// Schroeder allpass on line k of a group: reads the delayed sample, writes this step's.
template <int N>
MLX_FORCE_INLINE float allpassAt (LineGroup<N>& g, int k, float x, float coef, int whole, float f) noexcept
{
    const float xd = readAt (g.data[k], g.write, g.mask, whole, f);
    const float w = x + coef * xd;
    g.data[k][g.write] = w;
    return xd - coef * w;
}

// A fixed read distance split as a linear read splits it.
struct SplitDistance
{
    int whole = 0;
    float fraction = 0.0f;

    SplitDistance() = default;
    explicit SplitDistance (float d) noexcept : whole ((int) d), fraction (d - (float) whole) {}
};

// The same allpass step on a left and a right line of a group side by side, in lanes 0
// and 1 (2 and 3 repeat them), so a chain of them keeps its pair of signals in lanes.
// fraction: the left and right reads' fractions, repeated.
template <int N>
MLX_FORCE_INLINE F4 allpassPair (LineGroup<N>& g, int left, int right, F4 x, F4 coef, int wholeL, int wholeR,
                                 F4 fraction) noexcept
{
    const float* pl = g.data[left] + ((g.write - 2 - wholeL) & g.mask);
    const float* pr = g.data[right] + ((g.write - 2 - wholeR) & g.mask);
    const float* p[4] { pl, pr, pl, pr };
    F4 older, newer;
    loadPairs (p, older, newer);
    const F4 xd = newer + (older - newer) * fraction;
    const F4 w = x + coef * xd;
    alignas (16) float written[4];
    w.store (written);
    g.data[left][g.write] = written[0];
    g.data[right][g.write] = written[1];
    return xd - coef * w;
}

template <int N>
MLX_FORCE_INLINE F4 allpassPair (LineGroup<N>& g, int left, int right, F4 x, F4 coef, SplitDistance l,
                                 SplitDistance r) noexcept
{
    return allpassPair (g, left, right, x, coef, l.whole, r.whole, F4::set (l.fraction, r.fraction, l.fraction, r.fraction));
}

// A left and a right read's fractions as allpassPair takes them.
MLX_FORCE_INLINE void storePairFractions (SplitDistance l, SplitDistance r, float* fractions) noexcept
{
    F4::set (l.fraction, r.fraction, l.fraction, r.fraction).store (fractions);
}

// Per lane k, the samples whole[k] + 1 and whole[k] behind the newest of the line that
// lineOf (k) gives, linearly interpolated by f. The lines' repeated starts keep each
// pair side by side.
template <class V, class LineOf>
MLX_FORCE_INLINE V readLinearFrom (LineOf lineOf, int write, int mask, typename Lanes<V>::Int whole, V f) noexcept
{
    using L = Lanes<V>;
    constexpr int W = L::count;
    alignas (32) std::int32_t at[L::slots];
    L::storeInt ((L::fillInt (write - 2) - whole) & L::fillInt (mask), at);
    const float* p[L::slots];
    for (int k = 0; k < W; ++k)
        p[k] = lineOf (k) + at[k];
    V older, newer;
    loadPairs (p, older, newer);
    return newer + (older - newer) * f;
}

// Per lane k, a linear read of line k.
template <class V>
MLX_FORCE_INLINE V readLinearAt (const float* const* data, int write, int mask, typename Lanes<V>::Int whole,
                                 V f) noexcept
{
    return readLinearFrom<V> ([data] (int k) { return data[k]; }, write, mask, whole, f);
}

// The same at distances d (already clamped into the lines).
template <class V>
MLX_FORCE_INLINE V readLinear (const float* const* data, int write, int mask, V d) noexcept
{
    const auto w = truncate (d);
    return readLinearAt (data, write, mask, w, d - toFloat (w));
}

// Linear reads of one line at several split distances, one per lane.
template <class V>
MLX_FORCE_INLINE V readLinearAt (const float* data, int write, int mask, typename Lanes<V>::Int whole, V f) noexcept
{
    return readLinearFrom<V> ([data] (int) { return data; }, write, mask, whole, f);
}

// Per lane, a Catmull-Rom read d samples behind the newest (d within 1..mask - 6).
template <class V>
MLX_FORCE_INLINE V readCubic (const float* const* data, int write, int mask, V d) noexcept
{
    using L = Lanes<V>;
    constexpr int W = L::count;
    const auto w = truncate (d);
    const V f = d - toFloat (w);
    alignas (32) std::int32_t at[L::slots];
    L::storeInt ((L::fillInt (write - 3) - w) & L::fillInt (mask), at);
    const float* p[L::slots];
    for (int k = 0; k < W; ++k)
        p[k] = data[k] + at[k];
    V q[4];
    loadQuads (p, q); // from three samples further back than p1 to one newer
    return catmullRom (q[3], q[2], q[1], q[0], f);
}

// Stores one value per lane at the group's write position (the group advances later).
template <class V>
MLX_FORCE_INLINE void put (float* const* data, int write, V x) noexcept
{
    constexpr int W = Lanes<V>::count;
    alignas (32) float v[Lanes<V>::slots];
    Lanes<V>::store (x, v);
    for (int k = 0; k < W; ++k)
        data[k][write] = v[k];
}

// Each line's phasor turns one step: c' = c cos w - s sin w, s' = c sin w + s cos w.
template <class V>
MLX_FORCE_INLINE void rotatePhasors (PhasorBank& p) noexcept
{
    using L = Lanes<V>;
    for (int b = 0; b < 8; b += L::count)
    {
        const V c = L::load (p.c + b), s = L::load (p.s + b), cw = L::load (p.cw + b), sw = L::load (p.sw + b);
        L::store (c * cw - s * sw, p.c + b);
        L::store (c * sw + s * cw, p.s + b);
    }
}

// The walks whose countdown has run out draw their next countdown and target; the others
// count down.
MLX_RARE_PATH inline void drawDriftTargets (DriftBank& d) noexcept
{
    for (int i = 0; i < 8; ++i)
    {
        if (d.countdown[i] < 2)
        {
            d.countdown[i] = mlx::nextInt (d.random[i], d.period[i]) + d.period[i] / 2;
            d.target[i] = 2.0f * mlx::nextFloat (d.random[i]) - 1.0f;
        }
        else
        {
            --d.countdown[i];
        }
    }
}

// Every line's walk counts down one sample; mostly none runs out, and all eight count
// down in lanes.
template <class V>
MLX_FORCE_INLINE void countDownDrift (DriftBank& d) noexcept
{
    using L = Lanes<V>;
    int due = 0;
    for (int b = 0; b < 8; b += L::count)
        due |= maskBits (greaterThan (L::fillInt (2), L::loadInt (d.countdown + b)));
    if (due != 0)
    {
        drawDriftTargets (d);
        return;
    }
    for (int b = 0; b < 8; b += L::count)
        L::storeInt (L::loadInt (d.countdown + b) - L::fillInt (1), d.countdown + b);
}

// The network's lines in lanes, with what the chunk fixes about them.
struct NetworkLanes
{
    LineGroup<8> lines, apA, apB;
    alignas (32) float fed[8];
    float maxLine, maxA, maxB, kSlow, kLowCut, gA, gB;
    // The line and loop allpass A delays skip their glides once both have settled; loop
    // allpass B reads at fixed distances once its glide has.
    bool delaysSettled, apBSettled;
    alignas (32) std::int32_t apBWhole[8];
    alignas (32) float apBFraction[8];
};

// Where lines b .. b + lanes - 1 and their first loop allpasses read this sample, and
// the lines' drift.
template <class V>
struct LineMotion
{
    V line, loopA, drift;
};

// Lines b .. b + lanes - 1 move one sample on: their delays glide (until settled) and
// their drift follows its target.
template <class V>
MLX_FORCE_INLINE LineMotion<V> moveLines (const NetworkLanes& n, SpaceState& st, int b) noexcept
{
    using L = Lanes<V>;
    const auto& targets = st.chunk.targets;
    LineMotion<V> m;
    m.line = L::load (st.delays.lines + b);
    m.loopA = L::load (st.delays.loopA + b);
    if (! n.delaysSettled)
    {
        m.line = glide (m.line, L::load (targets.lines + b), L::fill (n.kSlow));
        L::store (m.line, st.delays.lines + b);
        m.loopA = glide (m.loopA, L::load (targets.loopA + b), L::fill (n.kSlow));
        L::store (m.loopA, st.delays.loopA + b);
    }
    m.drift = glide (L::load (st.drift.value + b), L::load (st.drift.target + b), L::load (st.drift.coefficient + b));
    L::store (m.drift, st.drift.value + b);
    return m;
}

// The second loop allpasses' delays glide one sample on (while not settled).
template <class V>
MLX_FORCE_INLINE V moveLoopB (const NetworkLanes& n, SpaceState& st, int b) noexcept
{
    using L = Lanes<V>;
    const V d = glide (L::load (st.delays.loopB + b), L::load (st.chunk.targets.loopB + b), L::fill (n.kSlow));
    L::store (d, st.delays.loopB + b);
    return d;
}

// Lines b .. b + lanes - 1 for one sample: modulated cubic read, the two loop allpasses,
// damping and low cut. lineWrite: where the lines take this sample (it may run ahead of
// n.lines.write when a run of reads goes first). out: the loop-allpass outputs (the
// output taps); returns the feedback signal.
template <class V>
MLX_FORCE_INLINE V runLines (NetworkLanes& n, SpaceState& st, int b, const LineMotion<V>& m, int lineWrite,
                             float depth, V& out) noexcept
{
    using L = Lanes<V>;
    const V mod = L::fill (depth) * ((L::fill (modPhasorA) * L::load (st.phasorA.s + b)
                                      + L::fill (modPhasorB) * L::load (st.phasorB.s + b))
                                     + L::fill (modDrift) * m.drift);

    const V x = readCubic (n.lines.data + b, lineWrite, n.lines.mask,
                           clampLanes (1.0f, n.maxLine, (m.line + mod) + L::fill (lineReadMargin)));

    const V gA = L::fill (n.gA), gB = L::fill (n.gB);
    const V xa = readLinear (n.apA.data + b, n.apA.write, n.apA.mask,
                             clampLanes (0.0f, n.maxA, m.loopA + mod * L::fill (loopAModShare)));
    const V wa = x + gA * xa;
    put (n.apA.data + b, n.apA.write, wa);
    const V a = xa - gA * wa;

    const V xb = n.apBSettled ? readLinearAt (n.apB.data + b, n.apB.write, n.apB.mask, L::loadInt (n.apBWhole + b),
                                              L::load (n.apBFraction + b))
                              : readLinear (n.apB.data + b, n.apB.write, n.apB.mask,
                                            clampLanes (0.0f, n.maxB, moveLoopB<V> (n, st, b)));
    const V wb = a + gB * xb;
    put (n.apB.data + b, n.apB.write, wb);
    out = xb - gB * wb;

    float* const damping = st.filters + Filter::damping + b;
    float* const lowCut = st.filters + Filter::lowCut + b;
    const V damped = L::load (st.chunk.damping + b) * L::load (damping) + L::load (n.fed + b) * out;
    L::store (damped, damping);
    const V low = glide (L::load (lowCut), damped, L::fill (n.kLowCut));
    L::store (low, lowCut);
    return damped - low;
}

// The early taps t0 .. t0 + lanes - 1 of one pre-delay line, times their gains.
template <class V>
MLX_FORCE_INLINE void earlyTaps (const float* line, int write, int mask, int t0, bool settled,
                                 const std::int32_t* tapWhole, const float* tapFraction, float predelay,
                                 const float* earlySamples, float maxPre, const float* gains, float* taps) noexcept
{
    using L = Lanes<V>;
    V read;
    if (settled)
    {
        read = readLinearAt (line, write, mask, L::loadInt (tapWhole + t0), L::load (tapFraction + t0));
    }
    else
    {
        const V d = clampLanes (0.0f, maxPre, L::fill (predelay) + L::loadUnaligned (earlySamples + t0));
        const auto w = truncate (d);
        read = readLinearAt (line, write, mask, w, d - toFloat (w));
    }
    L::store (read * L::loadUnaligned (gains + t0), taps + t0);
}

// The square-root-spaced quantiser on both channels (in lanes 0 and 1), keeping each
// one's sign; halves round away from zero. Branch-free: the signal's sign and its
// rounding would defeat branch prediction.
MLX_FORCE_INLINE void quantise (float& yl, float& yr, float q) noexcept
{
    const F4 zero = F4::zero();
    const F4 y = F4::set (yl, yr, 0.0f, 0.0f);
    const F4 v = sqrtOf (absOf (y)) * q;
    const F4 t = toFloat (truncate (v));
    const F4 nearest = select (atLeast (v - t, F4::fill (0.5f)), t + 1.0f, t);
    // 2^23 and up (and NaN) are whole already.
    const F4 rounded = select (lessThan (v, F4::fill (8388608.0f)), nearest, v);
    const F4 steps = rounded / q;
    const F4 magnitudeOfSteps = steps * steps;
    const F4 negative = fromBits (bitsOf (magnitudeOfSteps) ^ I4::fill ((std::int32_t) 0x80000000u));
    const F4 out = select (greaterThan (y, zero), magnitudeOfSteps, select (lessThan (y, zero), negative, zero));
    alignas (16) float lanes[4];
    out.store (lanes);
    yl = lanes[0];
    yr = lanes[1];
}
} // namespace MLX_TARGET
} // namespace twk::space
