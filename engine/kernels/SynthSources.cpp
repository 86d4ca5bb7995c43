/*
 * Computes the raw oscillator sound of a pack of voices, one voice per lane, into the pack's left
 * and right buffers. renderSources picks the source and the noise and FAT variants as template
 * arguments; vectorSources then loads the voices' phases, envelopes and noise state into lanes,
 * walks the segments and stores the state back. Frequencies hold for a whole segment, so
 * sourceBlockLanes derives steps and audible partials once for each. Choices that differ between
 * voices become lane selects.
 */
#include "engine/kernels/VoicePack.h"

#include "engine/ForceInline.h"
#include "engine/SynthSettings.h"
#include "engine/filters/FilterPack.h"

namespace mlx
{
inline namespace MLX_TARGET
{
namespace
{
using namespace filters;
using namespace simd;


// Linear interpolation in a 4096-step table for a phase already within 0 to 1; there is no floor,
// so a negative p must not come here. A p of exactly 1 gives j = 4096, the index is capped at 4095
// and the weight becomes 1, which returns b.
template <class V>
MLX_FORCE_INLINE V sineLookupUnit4 (const float* table, V p) noexcept
{
    using Int = typename V::Int;
    const V j = p * 4096.0f;
    Int i = truncate (j);
    const Int top = Int::fill (4095);
    i = select (greaterThan (i, top), top, i);
    V a, b;
    tablePairs (table, i, a, b);
    return a + (b - a) * (j - toFloat (i));
}

// Drops all whole cycles, not just one, since a step can exceed 1: the glass modulator moves by up
// to 3.5 x 0.45 = 1.575, and 2.475 wraps to 0.475.
template <class V>
MLX_FORCE_INLINE V wrap4 (V p) noexcept
{
    const V whole = toFloat (truncate (p));
    return select (atLeast (p, V::fill (1.0f)), p - whole, p);
}

// One xorshift step per call, advancing the caller's state; a state of zero would stay zero, so
// the seed must not be zero. Flipping the top bit shifts the unsigned range to a signed one:
// 0x80000000 becomes 0, and 0xFFFFFFFF becomes 2147483647, which scales to about 1.
template <class Int>
MLX_FORCE_INLINE auto noiseValue4 (Int& s) noexcept
{
    s = s ^ shiftLeft<13> (s);
    s = s ^ shiftRight<17> (s);
    s = s ^ shiftLeft<5> (s);
    const Int signedBits = s ^ Int::fill ((int) 0x80000000u);
    return toFloat (signedBits) * 4.656612873077393e-10f;
}

// Harmonics two to eight come from the recurrence sin((n+1)x) = 2 cos(x) sin(nx) - sin((n-1)x)
// instead of a lookup each. s5 and s7 have no level of their own, but the chain needs them; s3
// goes back to the caller for the percussion.
template <class V>
MLX_FORCE_INLINE V drawbars4 (const float* sine, const V* L, V t, V sub, V& s3) noexcept
{
    const V s1 = sineLookupUnit4 (sine, t);
    // The cosine is the sine a quarter cycle on; wrapping it here keeps the phase in the lookup's
    // range, so 0.8 reads at 0.05.
    const V quarter = select (lessThan (t, V::fill (0.75f)), t + 0.25f, t - 0.75f);
    const V c = 2.0f * sineLookupUnit4 (sine, quarter);
    const V s2 = c * s1;
    s3 = c * s2 - s1;
    const V s4 = c * s3 - s2;
    const V s5 = c * s4 - s3;
    const V s6 = c * s5 - s4;
    const V s7 = c * s6 - s5;
    const V s8 = c * s7 - s6;
    return L[0] * sineLookupUnit4 (sine, sub) + L[1] * s1 + L[2] * s2 + L[3] * s3 + L[4] * s4 + L[5] * s6
           + L[6] * s8;
}

template <class V>
MLX_FORCE_INLINE V fraction4 (V x) noexcept
{
    return x - toFloat (truncate (x));
}

// saw() lane-wise: both corrections computed, the one that applies selected.
template <class V>
MLX_FORCE_INLINE V saw4 (V t, V dt, V invDt) noexcept
{
    // Each correction is a parabola one step wide beside the jump. At t = 0 rising is -1 and the
    // result 0; as t nears 1 falling nears 1 and the result also nears 0, so both sides meet
    // halfway.
    const V x1 = t * invDt;
    const V rising = 2.0f * x1 - x1 * x1 - 1.0f;
    const V x2 = (t - 1.0f) * invDt;
    const V falling = x2 * x2 + 2.0f * x2 + 1.0f;
    const V b = select (lessThan (t, dt), rising, select (greaterThan (t, 1.0f - dt), falling, V::zero()));
    return 2.0f * t - 1.0f - b;
}

// std::clamp lane-wise.
template <class V>
MLX_FORCE_INLINE V clamp4 (V v, float lo, float hi) noexcept
{
    const V low = V::fill (lo), high = V::fill (hi);
    return select (lessThan (v, low), low, select (lessThan (high, v), high, v));
}

// One control block's source values for oscillator frequencies f1 and f2 in Hz, a
// voice per lane: the phase steps and their inverses, and the partials that stay below
// 0.45 x the sample rate (the others are silenced).
template <class V>
struct SourceBlockLanes
{
    V dt1, dt2, inv1, inv2;
    V organLevels[7];
    V percOn, tineOn, glassOn;
};

template <class V>
MLX_FORCE_INLINE SourceBlockLanes<V> sourceBlockLanes (V f1, V f2, const SynthCallValues& cv) noexcept
{
    const V one = V::fill (1.0f), zero = V::zero(), halfRate = V::fill (cv.halfRate);
    // Judged by f1 for both oscillators. With halfRate at 21600, the 3.5 multiple of 6000 Hz is
    // 21000 and stays; that of 7000 Hz is 24500 and is silenced.
    auto below = [&] (float multiple, V on) MLX_INLINE_LAMBDA { return select (lessThan (multiple * f1, halfRate), on, zero); };
    SourceBlockLanes<V> sb;
    // A cap below 0.5 keeps the two correction zones of saw4 from overlapping.
    sb.dt1 = clamp4 (f1 / cv.sr, 0.0f, 0.45f);
    sb.dt2 = clamp4 (f2 / cv.sr, 0.0f, 0.45f);
    sb.inv1 = one / sb.dt1;
    sb.inv2 = one / sb.dt2;
    sb.organLevels[0] = V::fill (cv.organLevels[0]);
    for (int k = 1; k < 7; ++k)
        sb.organLevels[k] = below (organHarmonics[k], V::fill (cv.organLevels[k]));
    sb.percOn = below (3.0f, one);
    sb.tineOn = below (14.0f, one);
    sb.glassOn = below (3.5f, one);
    return sb;
}

// sineLookup() lane-wise.
template <class V>
MLX_FORCE_INLINE V sineLookup4 (const float* table, V x) noexcept
{
    using Int = typename V::Int;
    Int whole = truncate (x);
    // A true comparison is all ones, which is -1 as an integer, so this subtracts one. For x =
    // -0.25 truncation gives 0, the floor is -1 and the fraction 0.75.
    whole = whole + bitsOf (lessThan (x, toFloat (whole))); // floor
    const V j = (x - toFloat (whole)) * 4096.0f;
    Int i = truncate (j);
    const Int top = Int::fill (4095);
    i = select (greaterThan (i, top), top, i);
    i = select (greaterThan (Int::fill (0), i), Int::fill (0), i);
    V a, b;
    tablePairs (table, i, a, b);
    return a + (b - a) * (j - toFloat (i));
}

// Every source, one voice per lane.
template <class V, int Source, bool Noise, bool Fat>
void vectorSources (VoicePack<V>& p, const SynthCallValues& cv) noexcept
{
    constexpr int L = V::lanes;
    // Each of the three formant filters takes two slots from formant on, so noiseBits lies six
    // further. Slot formant + 3 is formantState[1][1].
    enum { phase1, phase2, sub1, sub2, mod1, mod2, perc, click, fm, tine, lfo, formant, noiseBits = formant + 6, slots };
    // Called for every lane and slot on the way in and out: a plain switch, no table built.
    auto slot = [] (SynthVoice& v, int s) -> void*
    {
        switch (s)
        {
            case phase1: return &v.phase1;
            case phase2: return &v.phase2;
            case sub1: return &v.subPhase1;
            case sub2: return &v.subPhase2;
            case mod1: return &v.modPhase1;
            case mod2: return &v.modPhase2;
            case perc: return &v.percEnv;
            case click: return &v.clickEnv;
            case fm: return &v.fmEnv;
            case tine: return &v.tineEnv;
            case lfo: return &v.lfoPhase;
            case noiseBits: return &v.noiseState;
            default: return &v.formantState[(s - formant) / 2][(s - formant) % 2];
        }
    };
    V st[slots];
    p.loadState (st, slot);
    V fixed[2];
    p.loadState (fixed, [] (SynthVoice& v, int s) -> void* { return s == 0 ? &v.velocity : &v.lfoRate; });
    const V vel = fixed[0];
    const V lfoStep = fixed[1] * cv.lfoStep;
    SvfCoefficientsOf<V> formants[3];
    for (int f = 0; f < 3; ++f)
        formants[f] = { V::fill (cv.formant[f].a1), V::fill (cv.formant[f].a2), V::fill (cv.formant[f].a3),
                        V::fill (cv.formant[f].k) };
    // The width runs from 0.5 at color 0 to 0.08 at color 1; there the swing could take it to
    // 0.01, which the clamp below holds at 0.06.
    const float pulseBase = 0.5f - 0.42f * cv.color;

    const float* sine = cv.sine;
    for (int c = 0; c < p.segments(); ++c)
    {
        const auto seg = p.segment (c);
        if (seg.active == 0)
        {
            // The buffers have to be written even with no voice sounding here: the filter loop
            // reads this stretch when the other pack of a pair is active in it.
            p.silence (seg.a, seg.b);
            continue;
        }
        alignas (32) float f1[VoicePack<V>::width], f2[VoicePack<V>::width];
        for (int k = 0; k < L; ++k)
        {
            const SourceBlock& block = p.lane[k]->sources[seg.block[k]];
            f1[k] = block.f1;
            f2[k] = block.f2;
        }
        const auto sb = sourceBlockLanes (V::load (f1), V::load (f2), cv);

        V saved[slots]; // read back only where some lane stands still
        if (seg.active != L)
            copyN (st, slots, saved);
        // Working copies of the state; anything added here must also be written back after the
        // sample loop.
        V t1 = st[phase1], t2 = st[phase2], u1 = st[sub1], u2 = st[sub2], m1 = st[mod1], m2 = st[mod2];
        V percEnv = st[perc], clickEnv = st[click], fmEnv = st[fm], tineEnv = st[tine], lfoPhase = st[lfo];
        V form[6];
        copyN (st + formant, 6, form);
        auto noise = bitsOf (st[noiseBits]);
        // A tine that has died away to zero in every lane stays there and adds a zero the
        // lookups (never -0) keep as they are: its partial is left out.
        bool tineSounds = true;
        if constexpr (Source == SynthSettings::keys)
            tineSounds = maskBits (equalTo (tineEnv, V::zero())) != (1 << L) - 1;
        for (int i = seg.a; i < seg.b; ++i)
        {
            V o1, o2;
            if constexpr (Source == SynthSettings::analog)
            {
                // Subtracting a saw half a cycle on moves the shape from a plain saw at color 0 to
                // a square at color 1: there t = 0.25 gives -0.5 - 0.5 = -1 and t = 0.75 gives 1.
                o1 = saw4 (t1, sb.dt1, sb.inv1) - cv.color * saw4 (fraction4 (t1 + 0.5f), sb.dt1, sb.inv1);
                o2 = saw4 (t2, sb.dt2, sb.inv2) - cv.color * saw4 (fraction4 (t2 + 0.5f), sb.dt2, sb.inv2);
            }
            else if constexpr (Source == SynthSettings::pulse)
            {
                const V swing = 0.07f * sineLookup4 (sine, lfoPhase);
                const V w1 = clamp4 (pulseBase + swing, 0.06f, 0.94f);
                const V w2 = clamp4 (pulseBase - swing, 0.06f, 0.94f);
                // The difference of two saws is the pulse without its mean (1 - 2w): it
                // swings between 2w - 2 and 2w, so neither the width nor its wobble
                // moves the zero line and a note starts without a step.
                o1 = saw4 (t1, sb.dt1, sb.inv1) - saw4 (fraction4 (t1 + 1.0f - w1), sb.dt1, sb.inv1);
                o2 = saw4 (t2, sb.dt2, sb.inv2) - saw4 (fraction4 (t2 + 1.0f - w2), sb.dt2, sb.inv2);
                lfoPhase = wrap4 (lfoPhase + lfoStep);
            }
            else if constexpr (Source == SynthSettings::organ)
            {
                V s3first, s3second;
                o1 = drawbars4 (sine, sb.organLevels, t1, u1, s3first);
                o2 = drawbars4 (sine, sb.organLevels, t2, u2, s3second);
                const V click = 0.12f * clickEnv * noiseValue4 (noise);
                const V extra = sb.percOn * 0.55f * percEnv * s3first + click;
                o1 = o1 + extra;
                o2 = o2 + extra;
                percEnv = percEnv * cv.percCoef;
                clickEnv = clickEnv * cv.clickCoef;
                u1 = wrap4 (u1 + 0.5f * sb.dt1);
                u2 = wrap4 (u2 + 0.5f * sb.dt2);
            }
            else if constexpr (Source == SynthSettings::keys)
            {
                const V index = 0.159f * cv.keysIndexScale * (0.65f * vel + 0.35f) * fmEnv;
                // The oscillator modulates its own phase. The index can push the argument below 0
                // or past 1, hence the lookup with a floor.
                o1 = sineLookup4 (sine, t1 + index * sineLookup4 (sine, t1));
                o2 = sineLookup4 (sine, t2 + index * sineLookup4 (sine, t2));
                if (tineSounds)
                {
                    // Since 14 is a whole number, 14 x t1 stays continuous in phase when t1 wraps;
                    // at 3.5 it would jump by half a cycle, so the glass modulators have phases of
                    // their own.
                    const V tineValue = sb.tineOn * 0.1f * vel * tineEnv * sineLookup4 (sine, 14.0f * t1);
                    o1 = o1 + tineValue;
                    o2 = o2 + tineValue;
                    tineEnv = tineEnv * cv.keysTineCoef;
                }
                fmEnv = fmEnv + (0.12f - fmEnv) * cv.keysIndexCoef;
            }
            else if constexpr (Source == SynthSettings::glass)
            {
                const V index = sb.glassOn * 0.159f * cv.glassIndexScale * (0.6f * vel + 0.4f) * fmEnv;
                o1 = sineLookup4 (sine, t1 + index * sineLookup4 (sine, m1));
                o2 = sineLookup4 (sine, t2 + index * sineLookup4 (sine, m2));
                fmEnv = fmEnv + (0.25f - fmEnv) * cv.glassIndexCoef;
                m1 = wrap4 (m1 + 3.5f * sb.dt1);
                m2 = wrap4 (m2 + 3.5f * sb.dt2);
            }
            else // VOX
            {
                // Both oscillators feed one set of formant filters, so this source is mono until
                // noise is added.
                const V mono = 0.5f * (saw4 (t1, sb.dt1, sb.inv1) + saw4 (t2, sb.dt2, sb.inv2));
                V out = 0.12f * mono;
                for (int f = 0; f < 3; ++f)
                    out = out + cv.formantScale[f] * svfStep (formants[f], mono, form[2 * f], form[2 * f + 1]).band;
                o1 = o2 = out;
            }
            t1 = wrap4 (t1 + sb.dt1);
            t2 = wrap4 (t2 + sb.dt2);

            V l, r;
            if constexpr (Source == SynthSettings::vox)
            {
                l = r = o1;
            }
            else
            {
                // mixSide blends in the opposite oscillator: at 0 each channel has its own, at 1
                // both carry the same sum.
                l = (o1 + cv.mixSide * o2) * cv.mixScale;
                r = (o2 + cv.mixSide * o1) * cv.mixScale;
            }
            if constexpr (Noise)
            {
                // Two draws from the same state give left and right different noise; their order
                // is part of the result.
                l = l + noiseValue4 (noise) * cv.noise;
                r = r + noiseValue4 (noise) * cv.noise;
            }
            if constexpr (Fat)
            {
                l = 0.689655f * saturate (2.6f * l);
                r = 0.689655f * saturate (2.6f * r);
            }
            p.left[i] = l;
            p.right[i] = r;
        }
        st[phase1] = t1, st[phase2] = t2, st[sub1] = u1, st[sub2] = u2, st[mod1] = m1, st[mod2] = m2;
        st[perc] = percEnv, st[click] = clickEnv, st[fm] = fmEnv, st[tine] = tineEnv, st[lfo] = lfoPhase;
        copyN (form, 6, st + formant);
        st[noiseBits] = fromBits (noise);
        // Undoes the advance in lanes idle during this segment, so their voices resume unchanged.
        VoicePack<V>::keepInactive (seg, st, saved);
    }
    p.storeState (st, slot);
}

template <int Source, class V>
void vectorSources (VoicePack<V>& p, const SynthCallValues& cv, bool fat) noexcept
{
    // Without noise no numbers are drawn for it, so noiseState then moves only for the organ's
    // click.
    if (cv.noise > 0.0f)
        fat ? vectorSources<V, Source, true, true> (p, cv) : vectorSources<V, Source, true, false> (p, cv);
    else
        fat ? vectorSources<V, Source, false, true> (p, cv) : vectorSources<V, Source, false, false> (p, cv);
}

} // namespace

template <class V>
void renderSources (VoicePack<V>& p, int source, const SynthCallValues& cv, bool fat) noexcept
{
    switch (source)
    {
        case SynthSettings::pulse: vectorSources<SynthSettings::pulse> (p, cv, fat); break;
        case SynthSettings::organ: vectorSources<SynthSettings::organ> (p, cv, fat); break;
        case SynthSettings::keys:  vectorSources<SynthSettings::keys> (p, cv, fat); break;
        case SynthSettings::glass: vectorSources<SynthSettings::glass> (p, cv, fat); break;
        case SynthSettings::vox:   vectorSources<SynthSettings::vox> (p, cv, fat); break;
        // An unknown source value plays as analog.
        default:                   vectorSources<SynthSettings::analog> (p, cv, fat); break;
    }
}

template void renderSources<simd::F4> (VoicePack<simd::F4>&, int, const SynthCallValues&, bool) noexcept;
#if defined(MLX_TARGET_AVX2)
template void renderSources<simd::F8> (VoicePack<simd::F8>&, int, const SynthCallValues&, bool) noexcept;
#endif
} // namespace MLX_TARGET
} // namespace mlx
