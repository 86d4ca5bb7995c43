/*
 * Generates the raw oscillator signal for a pack of four voices, one voice per lane. The source,
 * noise and FAT choices become template arguments, so the sample loop holds only the code of one
 * sound. Voice state is loaded once, advanced segment by segment in local copies and stored after
 * the last segment. Each sample makes two oscillator signals, mixes them to left and right, adds
 * noise and saturates for FAT, and the result stays in the pack's buffers for the filter. Branches
 * that differ between lanes are replaced by computing both sides and selecting.
 */
#include "engine/SynthVoicePack.h"

#include "engine/ForceInline.h"
#include "engine/filters/FilterPack.h"

namespace mlx
{
namespace
{
// Values that hold for one segment, a lane per voice. dt is the phase step in cycles per sample,
// inv the factor that scales a phase to steps for the saw corrections, and the On values multiply
// partials in or out.
struct SourceBlock4
{
    filters::F4 dt1, dt2, inv1, inv2;
    filters::F4 organLevels[7];
    filters::F4 percOn, tineOn, glassOn;
};

// table[i] and table[i + 1] for four indices: each pair in one 8-byte load.
MLX_FORCE_INLINE void tablePairs (const float* table, __m128i i, filters::F4& a, filters::F4& b) noexcept
{
    // The indices go through memory because each lane reads a different place in the table.
    alignas (16) std::int32_t at[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (at), i);
    auto pair = [table] (std::int32_t k) MLX_INLINE_LAMBDA
    {
        // Reads two floats, so the table needs one entry beyond the highest index.
        return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (table + k)));
    };
    const __m128 low = _mm_movelh_ps (pair (at[0]), pair (at[1]));  // a0 b0 a1 b1
    const __m128 high = _mm_movelh_ps (pair (at[2]), pair (at[3])); // a2 b2 a3 b3
    a = { _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0)) };
    b = { _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1)) };
}

MLX_FORCE_INLINE filters::F4 sineLookupUnit4 (const float* table, filters::F4 p) noexcept
{
    const filters::F4 j = p * 4096.0f;
    __m128i i = _mm_cvttps_epi32 (j.v);
    // Phase 1 gives index 4096; held at 4095 with a fraction of 1 it returns the last entry, 4096,
    // and reads nothing beyond.
    const __m128i top = _mm_set1_epi32 (4095);
    const __m128i over = _mm_cmpgt_epi32 (i, top);
    i = _mm_or_si128 (_mm_andnot_si128 (over, i), _mm_and_si128 (over, top));
    filters::F4 a, b;
    tablePairs (table, i, a, b);
    return a + (b - a) * (j - filters::F4 { _mm_cvtepi32_ps (i) });
}

// Takes the whole part off phases of 1 and above, 1.25 to 0.25, and leaves smaller ones untouched.
// The phases here only move forward, so negative values need no handling.
MLX_FORCE_INLINE filters::F4 wrap4 (filters::F4 p) noexcept
{
    const filters::F4 whole { _mm_cvtepi32_ps (_mm_cvttps_epi32 (p.v)) };
    return filters::select (_mm_cmpge_ps (p.v, _mm_set1_ps (1.0f)), p - whole, p);
}

// One xorshift step per lane, with the new state written back through s. The state must not be
// zero, because zero maps to itself.
MLX_FORCE_INLINE filters::F4 noiseValue4 (__m128i& s) noexcept
{
    s = _mm_xor_si128 (s, _mm_slli_epi32 (s, 13));
    s = _mm_xor_si128 (s, _mm_srli_epi32 (s, 17));
    s = _mm_xor_si128 (s, _mm_slli_epi32 (s, 5));
    // Flipping the top bit centres the unsigned state around zero; the factor is 2 to the power of
    // -31, so the result lies between -1 and 1.
    const __m128i signedBits = _mm_xor_si128 (s, _mm_set1_epi32 ((int) 0x80000000u));
    return filters::F4 { _mm_cvtepi32_ps (signedBits) } * 4.656612873077393e-10f;
}

// Sums seven partials with only three table lookups. From the sine and cosine of the base phase
// each higher harmonic follows as 2 cos times the last minus the one before. The third harmonic
// also goes back to the caller for the percussion.
MLX_FORCE_INLINE filters::F4 drawbars4 (const float* sine, const filters::F4* L, filters::F4 t, filters::F4 sub,
                                        filters::F4& s3) noexcept
{
    using filters::F4;
    const F4 s1 = sineLookupUnit4 (sine, t);
    // A quarter cycle ahead gives the cosine. It is wrapped by hand, 0.8 to 0.05, because the
    // lookup takes only 0 to 1.
    const F4 quarter = filters::select (_mm_cmplt_ps (t.v, _mm_set1_ps (0.75f)), t + 0.25f, t - 0.75f);
    const F4 c = 2.0f * sineLookupUnit4 (sine, quarter);
    const F4 s2 = c * s1;
    s3 = c * s2 - s1;
    const F4 s4 = c * s3 - s2;
    // The fifth and seventh are not heard; the recurrence needs them to reach the sixth and
    // eighth.
    const F4 s5 = c * s4 - s3;
    const F4 s6 = c * s5 - s4;
    const F4 s7 = c * s6 - s5;
    const F4 s8 = c * s7 - s6;
    return L[0] * sineLookupUnit4 (sine, sub) + L[1] * s1 + L[2] * s2 + L[3] * s3 + L[4] * s4 + L[5] * s6
           + L[6] * s8;
}

// Truncates towards zero, so it gives the fraction only for x of 0 and above, which the sums
// passed in below are.
MLX_FORCE_INLINE filters::F4 fraction4 (filters::F4 x) noexcept
{
    return x - filters::F4 { _mm_cvtepi32_ps (_mm_cvttps_epi32 (x.v)) };
}

// saw() lane-wise: both corrections computed, the one that applies selected.
MLX_FORCE_INLINE filters::F4 saw4 (filters::F4 t, filters::F4 dt, filters::F4 invDt) noexcept
{
    using filters::F4;
    // The jump is smoothed over one step on either side. With t = 0.005 and dt = 0.01, x1 is 0.5
    // and the correction -0.25, so the plain -0.99 becomes -0.74.
    const F4 x1 = t * invDt;
    const F4 rising = 2.0f * x1 - x1 * x1 - 1.0f;
    const F4 x2 = (t - 1.0f) * invDt;
    const F4 falling = x2 * x2 + 2.0f * x2 + 1.0f;
    const F4 zero { _mm_setzero_ps() };
    const F4 b = filters::select (_mm_cmplt_ps (t.v, dt.v), rising,
                                  filters::select (_mm_cmpgt_ps (t.v, (1.0f - dt).v), falling, zero));
    return 2.0f * t - 1.0f - b;
}

// std::clamp lane-wise.
MLX_FORCE_INLINE filters::F4 clamp4 (filters::F4 v, float lo, float hi) noexcept
{
    const filters::F4 low = filters::splat (lo), high = filters::splat (hi);
    return filters::select (_mm_cmplt_ps (v.v, low.v), low, filters::select (_mm_cmplt_ps (high.v, v.v), high, v));
}

// sineLookup() lane-wise.
MLX_FORCE_INLINE filters::F4 sineLookup4 (const float* table, filters::F4 x) noexcept
{
    // Takes any sign, since modulated phases can leave 0 to 1. For -0.25 truncation gives 0, the
    // comparison adds -1, and the remaining phase is 0.75.
    __m128i whole = _mm_cvttps_epi32 (x.v);
    whole = _mm_add_epi32 (whole, _mm_castps_si128 (_mm_cmplt_ps (x.v, _mm_cvtepi32_ps (whole)))); // floor
    const filters::F4 j = (x - filters::F4 { _mm_cvtepi32_ps (whole) }) * 4096.0f;
    __m128i i = _mm_cvttps_epi32 (j.v);
    const __m128i top = _mm_set1_epi32 (4095);
    const __m128i over = _mm_cmpgt_epi32 (i, top);
    i = _mm_or_si128 (_mm_andnot_si128 (over, i), _mm_and_si128 (over, top));
    // Negative indices become 0. The conversion returns the lowest integer for values it cannot
    // represent, so this also keeps the table read in bounds then.
    i = _mm_andnot_si128 (_mm_cmplt_epi32 (i, _mm_setzero_si128()), i);
    filters::F4 a, b;
    tablePairs (table, i, a, b);
    return a + (b - a) * (j - filters::F4 { _mm_cvtepi32_ps (i) });
}

// Every source, four voices at once.
template <int Source, bool Noise, bool Fat>
void vectorSources (VoicePack& p, const SynthCallValues& cv) noexcept
{
    using filters::F4;
    // The first eleven names must stay in the order of the at array below. The formant states take
    // slots 11 to 16 and the noise state 17.
    enum { phase1, phase2, sub1, sub2, mod1, mod2, perc, click, fm, tine, lfo, formant, noiseBits = formant + 6, slots };
    auto slot = [] (Synth::Voice& v, int s) -> void*
    {
        // Two states for each of three formants: slot 14 is formantState[1][1].
        if (s >= formant && s < formant + 6)
            return &v.formantState[(s - formant) / 2][(s - formant) % 2];
        void* at[slots] { &v.phase1, &v.phase2, &v.subPhase1, &v.subPhase2, &v.modPhase1, &v.modPhase2,
                          &v.percEnv, &v.clickEnv, &v.fmEnv, &v.tineEnv, &v.lfoPhase };
        return s == noiseBits ? static_cast<void*> (&v.noiseState) : at[s];
    };
    F4 st[slots];
    p.loadState (st, slot);
    F4 fixed[2];
    // Velocity and LFO rate are only read, so they stay apart from the state that is stored back.
    p.loadState (fixed, [] (Synth::Voice& v, int s) -> void* { return s == 0 ? &v.velocity : &v.lfoRate; });
    const F4 vel = fixed[0];
    const F4 lfoStep = fixed[1] * cv.lfoStep;
    filters::SvfCoefficients4 formants[3];
    for (int f = 0; f < 3; ++f)
        formants[f] = { filters::splat (cv.formant[f].a1), filters::splat (cv.formant[f].a2),
                        filters::splat (cv.formant[f].a3), filters::splat (cv.formant[f].k) };
    // The pulse width falls from 0.5 at colour 0 to 0.08 at colour 1.
    const float pulseBase = 0.5f - 0.42f * cv.color;

    const float* sine = cv.sine;
    for (int c = 0; c < p.segments(); ++c)
    {
        const VoicePack::Segment seg = p.segment (c);
        // With no lane active the buffers are silenced and the oscillator state does not move.
        if (seg.active == 0)
        {
            p.silence (seg.a, seg.b);
            continue;
        }
        const SourceBlock* blocks[4];
        for (int k = 0; k < 4; ++k)
            blocks[k] = &p.lane[k]->sources[seg.block[k]];
        const auto sb = filters::transposeCoefficients<SourceBlock4> (blocks);

        // The sample loop advances all four lanes; this copy lets keepInactive work from the state
        // before the segment.
        F4 saved[slots];
        std::copy (st, st + slots, saved);
        F4 t1 = st[phase1], t2 = st[phase2], u1 = st[sub1], u2 = st[sub2], m1 = st[mod1], m2 = st[mod2];
        F4 percEnv = st[perc], clickEnv = st[click], fmEnv = st[fm], tineEnv = st[tine], lfoPhase = st[lfo];
        F4 form[6];
        std::copy (st + formant, st + formant + 6, form);
        // The integer noise state travels in a float register as bare bits, so it is cast, not
        // converted; arithmetic on it as a float would destroy it.
        __m128i noise = _mm_castps_si128 (st[noiseBits].v);
        for (int i = seg.a; i < seg.b; ++i)
        {
            F4 o1, o2;
            if constexpr (Source == SynthSettings::analog)
            {
                // Subtracting the saw half a cycle later moves the wave from a saw at colour 0 to
                // a square at colour 1.
                o1 = saw4 (t1, sb.dt1, sb.inv1) - cv.color * saw4 (fraction4 (t1 + 0.5f), sb.dt1, sb.inv1);
                o2 = saw4 (t2, sb.dt2, sb.inv2) - cv.color * saw4 (fraction4 (t2 + 0.5f), sb.dt2, sb.inv2);
            }
            else if constexpr (Source == SynthSettings::pulse)
            {
                // The LFO widens one oscillator while it narrows the other; the clamp keeps both
                // pulses from vanishing.
                const F4 swing = 0.07f * sineLookup4 (sine, lfoPhase);
                const F4 w1 = clamp4 (pulseBase + swing, 0.06f, 0.94f);
                const F4 w2 = clamp4 (pulseBase - swing, 0.06f, 0.94f);
                // The difference of two saws is a pulse, and the last term puts its levels at -1
                // and 1 for any width. With w1 = 0.3 and t1 = 0.1 it is -0.8 - 0.6 + 0.4 = -1.
                o1 = saw4 (t1, sb.dt1, sb.inv1) - saw4 (fraction4 (t1 + 1.0f - w1), sb.dt1, sb.inv1) - (2.0f * w1 - 1.0f);
                o2 = saw4 (t2, sb.dt2, sb.inv2) - saw4 (fraction4 (t2 + 1.0f - w2), sb.dt2, sb.inv2) - (2.0f * w2 - 1.0f);
                lfoPhase = wrap4 (lfoPhase + lfoStep);
            }
            else if constexpr (Source == SynthSettings::organ)
            {
                F4 s3first, s3second;
                o1 = drawbars4 (sine, sb.organLevels, t1, u1, s3first);
                o2 = drawbars4 (sine, sb.organLevels, t2, u2, s3second);
                const F4 click = 0.12f * clickEnv * noiseValue4 (noise);
                const F4 extra = sb.percOn * 0.55f * percEnv * s3first + click;
                o1 = o1 + extra;
                o2 = o2 + extra;
                percEnv = percEnv * cv.percCoef;
                clickEnv = clickEnv * cv.clickCoef;
                // Half the phase step puts the sub partial an octave below. It needs its own
                // phase, as half of t1 would jump at each wrap.
                u1 = wrap4 (u1 + 0.5f * sb.dt1);
                u2 = wrap4 (u2 + 0.5f * sb.dt2);
            }
            else if constexpr (Source == SynthSettings::keys)
            {
                const F4 index = 0.159f * cv.keysIndexScale * (0.65f * vel + 0.35f) * fmEnv;
                o1 = sineLookup4 (sine, t1 + index * sineLookup4 (sine, t1));
                o2 = sineLookup4 (sine, t2 + index * sineLookup4 (sine, t2));
                // Fourteen is a whole number, so this partial stays continuous when t1 wraps.
                const F4 tineValue = sb.tineOn * 0.1f * vel * tineEnv * sineLookup4 (sine, 14.0f * t1);
                o1 = o1 + tineValue;
                o2 = o2 + tineValue;
                // The index settles at 0.12 instead of 0, so a held note keeps some modulation.
                fmEnv = fmEnv + (0.12f - fmEnv) * cv.keysIndexCoef;
                tineEnv = tineEnv * cv.keysTineCoef;
            }
            else if constexpr (Source == SynthSettings::glass)
            {
                const F4 index = sb.glassOn * 0.159f * cv.glassIndexScale * (0.6f * vel + 0.4f) * fmEnv;
                o1 = sineLookup4 (sine, t1 + index * sineLookup4 (sine, m1));
                o2 = sineLookup4 (sine, t2 + index * sineLookup4 (sine, m2));
                fmEnv = fmEnv + (0.25f - fmEnv) * cv.glassIndexCoef;
                // At 3.5 times the pitch the modulator cannot be derived from t1 without a jump at
                // each wrap, hence its own phases.
                m1 = wrap4 (m1 + 3.5f * sb.dt1);
                m2 = wrap4 (m2 + 3.5f * sb.dt2);
            }
            else // VOX
            {
                // Both oscillators feed one formant bank, so the two channels are equal before
                // noise is added.
                const F4 mono = 0.5f * (saw4 (t1, sb.dt1, sb.inv1) + saw4 (t2, sb.dt2, sb.inv2));
                F4 out = 0.12f * mono;
                for (int f = 0; f < 3; ++f)
                    out = out + cv.formantScale[f] * filters::svfStep4 (formants[f], mono, form[2 * f], form[2 * f + 1]).band;
                o1 = o2 = out;
            }
            t1 = wrap4 (t1 + sb.dt1);
            t2 = wrap4 (t2 + sb.dt2);

            F4 l, r;
            if constexpr (Source == SynthSettings::vox)
            {
                l = r = o1;
            }
            else
            {
                // With mixSide at 0.25, left is (o1 + 0.25 o2) / 1.25. At 1 both channels are the
                // same.
                l = (o1 + cv.mixSide * o2) * cv.mixScale;
                r = (o2 + cv.mixSide * o1) * cv.mixScale;
            }
            if constexpr (Noise)
            {
                // Left and right draw one after the other from the same state, so their noise
                // differs.
                l = l + noiseValue4 (noise) * cv.noise;
                r = r + noiseValue4 (noise) * cv.noise;
            }
            if constexpr (Fat)
            {
                l = 0.689655f * filters::saturate4 (2.6f * l);
                r = 0.689655f * filters::saturate4 (2.6f * r);
            }
            p.left[i] = l;
            p.right[i] = r;
        }
        // The locals must be back in st before keepInactive gets it together with the saved copy.
        st[phase1] = t1, st[phase2] = t2, st[sub1] = u1, st[sub2] = u2, st[mod1] = m1, st[mod2] = m2;
        st[perc] = percEnv, st[click] = clickEnv, st[fm] = fmEnv, st[tine] = tineEnv, st[lfo] = lfoPhase;
        std::copy (form, form + 6, st + formant);
        st[noiseBits] = { _mm_castsi128_ps (noise) };
        VoicePack::keepInactive (seg, st, saved);
    }
    p.storeState (st, slot);
}

template <int Source>
void vectorSources (VoicePack& p, const SynthCallValues& cv, bool fat) noexcept
{
    // Without noise no values are drawn here, so the noise state moves only for the organ's click.
    if (cv.noise > 0.0f)
        fat ? vectorSources<Source, true, true> (p, cv) : vectorSources<Source, true, false> (p, cv);
    else
        fat ? vectorSources<Source, false, true> (p, cv) : vectorSources<Source, false, false> (p, cv);
}

} // namespace

void renderSources (VoicePack& p, int source, const SynthCallValues& cv, bool fat) noexcept
{
    switch (source)
    {
        case SynthSettings::pulse: vectorSources<SynthSettings::pulse> (p, cv, fat); break;
        case SynthSettings::organ: vectorSources<SynthSettings::organ> (p, cv, fat); break;
        case SynthSettings::keys:  vectorSources<SynthSettings::keys> (p, cv, fat); break;
        case SynthSettings::glass: vectorSources<SynthSettings::glass> (p, cv, fat); break;
        case SynthSettings::vox:   vectorSources<SynthSettings::vox> (p, cv, fat); break;
        // ANALOG also takes any source number not listed.
        default:                   vectorSources<SynthSettings::analog> (p, cv, fat); break;
    }
}
} // namespace mlx
