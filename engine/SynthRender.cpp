#include "engine/Synth.h"

#include "engine/SineTable.h"
#include "engine/SynthTables.h"
#include "engine/filters/CleanFilter.h"
#include "engine/filters/FilterPack.h"
#include "engine/filters/FilterSetup.h"
#include "engine/filters/LadderFilter.h"
#include "engine/filters/VintageFilter.h"

#include "engine/ForceInline.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace mlx
{
namespace
{
constexpr int controlBlock = 16;

// Everything of one render call that is the same for every voice.
struct CallValues
{
    const float* sine;
    float sr;
    float halfRate;          // 0.45 x sample rate: nothing sounds above it
    float attackStep;        // 1 / attack samples
    float decayCoef, releaseCoef, filterCoef;
    float glideFactor;
    float driftSmoothing;
    float cutoffNote;
    float cutoffMax;
    float mixSide, mixScale; // width mix m and 1 / (1 + m)
    float detune;
    float noise;
    float color;
    float organLevels[7];
    float keysIndexCoef, keysTineCoef, glassIndexCoef, percCoef, clickCoef;
    float keysIndexScale, glassIndexScale; // colour part of the FM index
    float fatCoef;
    float lfoStep;           // 1 / sample rate
    filters::FilterSetup filter, lowRootFilter;
    filters::SvfCoefficients formant[3];
    float formantScale[3];   // 3 x gain x damping
};

// Per-voice values for one control block of the source loop.
struct SourceBlock
{
    float dt1, dt2, inv1, inv2;
    float organLevels[7];    // partials above the limit are silenced
    float percOn, tineOn, glassOn;
};

struct FilterBlock
{
    filters::LadderFilter::Coefficients ladder;
    filters::VintageFilter::Coefficients vintage;
    filters::CleanFilter::Coefficients clean;
};

constexpr int maxBlocks = Synth::maxSlice / controlBlock;

// One voice's slice: its control blocks and envelope, then its signal through source
// and filter.
struct VoiceSlice
{
    alignas (16) float left[Synth::maxSlice];
    alignas (16) float right[Synth::maxSlice];
    alignas (16) float amp[Synth::maxSlice];
    SourceBlock sources[maxBlocks]; // one per control block from `from`
    FilterBlock filters[maxBlocks];
    Synth::Voice* voice;
    const filters::FilterSetup* setup;
    int from, to; // sounding samples within the slice
};

// Up to four voices side by side in the lanes of SSE registers. Each lane switches
// to its next control block on its own, so the slice is cut into segments wherever
// some lane starts, stops or changes block; a lane keeps its state where it is silent.
struct Pack
{
    struct Segment
    {
        int a, b;
        int active;
        int block[4];
        alignas (16) std::uint32_t bits[4];
        __m128 mask() const noexcept { return _mm_load_ps (reinterpret_cast<const float*> (bits)); }
    };

    VoiceSlice* lane[4];
    bool real[4];
    int count;
    int cuts[2 + 4 * (maxBlocks + 1)];
    int numCuts = 0;
    filters::F4 left[Synth::maxSlice], right[Synth::maxSlice];

    // slices: four voices, or null for an empty lane (not the first).
    Pack (VoiceSlice* const* slices, int n) noexcept : count (n)
    {
        for (int k = 0; k < 4; ++k)
        {
            real[k] = slices[k] != nullptr;
            lane[k] = real[k] ? slices[k] : slices[0]; // an empty lane shadows the first
        }
        cuts[numCuts++] = 0;
        cuts[numCuts++] = count;
        for (int k = 0; k < 4; ++k)
            if (real[k])
            {
                for (int at = lane[k]->from; at < lane[k]->to; at += controlBlock)
                    cuts[numCuts++] = at;
                cuts[numCuts++] = lane[k]->to;
            }
        std::sort (cuts, cuts + numCuts);
        numCuts = (int) (std::unique (cuts, cuts + numCuts) - cuts);
        silence (count, padded());
    }

    // Samples where no lane sounds still go through the transposes.
    void silence (int a, int b) noexcept
    {
        std::fill (left + a, left + b, filters::F4 { _mm_setzero_ps() });
        std::fill (right + a, right + b, filters::F4 { _mm_setzero_ps() });
    }

    int segments() const noexcept { return numCuts - 1; }

    bool sameSegments (const Pack& other) const noexcept
    {
        return numCuts == other.numCuts && std::equal (cuts, cuts + numCuts, other.cuts);
    }

    Segment segment (int c) const noexcept
    {
        Segment s;
        s.a = cuts[c];
        s.b = cuts[c + 1];
        s.active = 0;
        for (int k = 0; k < 4; ++k)
        {
            const bool on = real[k] && lane[k]->from <= s.a && s.b <= lane[k]->to;
            s.bits[k] = on ? 0xffffffffu : 0u;
            s.active += on ? 1 : 0;
            s.block[k] = on ? (s.a - lane[k]->from) / controlBlock : 0;
        }
        return s;
    }

    int padded() const noexcept { return (count + 3) & ~3; }

    // The lanes back into the voices' slice buffers.
    void scatter() noexcept
    {
        // Lanes without a voice write into a spare slice.
        alignas (16) float spare[2][Synth::maxSlice];
        float* outLeft[4];
        float* outRight[4];
        for (int k = 0; k < 4; ++k)
        {
            outLeft[k] = real[k] ? lane[k]->left : spare[0];
            outRight[k] = real[k] ? lane[k]->right : spare[1];
        }
        for (int i = 0; i < padded(); i += 4)
        {
            __m128 a = left[i].v, b = left[i + 1].v, c = left[i + 2].v, d = left[i + 3].v;
            _MM_TRANSPOSE4_PS (a, b, c, d);
            _mm_store_ps (outLeft[0] + i, a);
            _mm_store_ps (outLeft[1] + i, b);
            _mm_store_ps (outLeft[2] + i, c);
            _mm_store_ps (outLeft[3] + i, d);
            a = right[i].v, b = right[i + 1].v, c = right[i + 2].v, d = right[i + 3].v;
            _MM_TRANSPOSE4_PS (a, b, c, d);
            _mm_store_ps (outRight[0] + i, a);
            _mm_store_ps (outRight[1] + i, b);
            _mm_store_ps (outRight[2] + i, c);
            _mm_store_ps (outRight[3] + i, d);
        }
    }

    // Per-voice state in and out of lanes: get (voice, slot) points at a 4-byte value.
    template <size_t N, class Get>
    void loadState (filters::F4 (&st)[N], Get get) const noexcept
    {
        for (size_t s = 0; s < N; ++s)
        {
            alignas (16) float t[4];
            for (int k = 0; k < 4; ++k)
            {
                const void* p = get (*lane[k]->voice, s);
                t[k] = 0.0f;
                if (p != nullptr)
                    std::memcpy (&t[k], p, sizeof (float));
            }
            st[s] = { _mm_load_ps (t) };
        }
    }

    template <size_t N, class Get>
    void storeState (const filters::F4 (&st)[N], Get get) const noexcept
    {
        for (size_t s = 0; s < N; ++s)
        {
            alignas (16) float t[4];
            _mm_store_ps (t, st[s].v);
            for (int k = 0; k < 4; ++k)
                if (real[k])
                    if (void* p = get (*lane[k]->voice, s))
                        std::memcpy (p, &t[k], sizeof (float));
        }
    }

    template <size_t N>
    static void keepInactive (const Segment& seg, filters::F4 (&st)[N], const filters::F4 (&saved)[N]) noexcept
    {
        if (seg.active == 4)
            return;
        const __m128 m = seg.mask();
        for (size_t s = 0; s < N; ++s)
            st[s] = filters::select (m, st[s], saved[s]);
    }
};

struct SourceBlock4
{
    filters::F4 dt1, dt2, inv1, inv2;
    filters::F4 organLevels[7];
    filters::F4 percOn, tineOn, glassOn;
};

// table[i] and table[i + 1] for four indices: each pair in one 8-byte load.
MLX_FORCE_INLINE void tablePairs (const float* table, __m128i i, filters::F4& a, filters::F4& b) noexcept
{
    alignas (16) std::int32_t at[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (at), i);
    auto pair = [table] (std::int32_t k) noexcept __attribute__ ((always_inline))
    {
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
    const __m128i top = _mm_set1_epi32 (4095);
    const __m128i over = _mm_cmpgt_epi32 (i, top);
    i = _mm_or_si128 (_mm_andnot_si128 (over, i), _mm_and_si128 (over, top));
    filters::F4 a, b;
    tablePairs (table, i, a, b);
    return a + (b - a) * (j - filters::F4 { _mm_cvtepi32_ps (i) });
}

MLX_FORCE_INLINE filters::F4 wrap4 (filters::F4 p) noexcept
{
    const filters::F4 whole { _mm_cvtepi32_ps (_mm_cvttps_epi32 (p.v)) };
    return filters::select (_mm_cmpge_ps (p.v, _mm_set1_ps (1.0f)), p - whole, p);
}

MLX_FORCE_INLINE filters::F4 noiseValue4 (__m128i& s) noexcept
{
    s = _mm_xor_si128 (s, _mm_slli_epi32 (s, 13));
    s = _mm_xor_si128 (s, _mm_srli_epi32 (s, 17));
    s = _mm_xor_si128 (s, _mm_slli_epi32 (s, 5));
    const __m128i signedBits = _mm_xor_si128 (s, _mm_set1_epi32 ((int) 0x80000000u));
    return filters::F4 { _mm_cvtepi32_ps (signedBits) } * 4.656612873077393e-10f;
}

MLX_FORCE_INLINE filters::F4 drawbars4 (const float* sine, const filters::F4* L, filters::F4 t, filters::F4 sub,
                                        filters::F4& s3) noexcept
{
    using filters::F4;
    const F4 s1 = sineLookupUnit4 (sine, t);
    const F4 quarter = filters::select (_mm_cmplt_ps (t.v, _mm_set1_ps (0.75f)), t + 0.25f, t - 0.75f);
    const F4 c = 2.0f * sineLookupUnit4 (sine, quarter);
    const F4 s2 = c * s1;
    s3 = c * s2 - s1;
    const F4 s4 = c * s3 - s2;
    const F4 s5 = c * s4 - s3;
    const F4 s6 = c * s5 - s4;
    const F4 s7 = c * s6 - s5;
    const F4 s8 = c * s7 - s6;
    return L[0] * sineLookupUnit4 (sine, sub) + L[1] * s1 + L[2] * s2 + L[3] * s3 + L[4] * s4 + L[5] * s6
           + L[6] * s8;
}

MLX_FORCE_INLINE filters::F4 fraction4 (filters::F4 x) noexcept
{
    return x - filters::F4 { _mm_cvtepi32_ps (_mm_cvttps_epi32 (x.v)) };
}

// saw() lane-wise: both corrections computed, the one that applies selected.
MLX_FORCE_INLINE filters::F4 saw4 (filters::F4 t, filters::F4 dt, filters::F4 invDt) noexcept
{
    using filters::F4;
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
    __m128i whole = _mm_cvttps_epi32 (x.v);
    whole = _mm_add_epi32 (whole, _mm_castps_si128 (_mm_cmplt_ps (x.v, _mm_cvtepi32_ps (whole)))); // floor
    const filters::F4 j = (x - filters::F4 { _mm_cvtepi32_ps (whole) }) * 4096.0f;
    __m128i i = _mm_cvttps_epi32 (j.v);
    const __m128i top = _mm_set1_epi32 (4095);
    const __m128i over = _mm_cmpgt_epi32 (i, top);
    i = _mm_or_si128 (_mm_andnot_si128 (over, i), _mm_and_si128 (over, top));
    i = _mm_andnot_si128 (_mm_cmplt_epi32 (i, _mm_setzero_si128()), i);
    filters::F4 a, b;
    tablePairs (table, i, a, b);
    return a + (b - a) * (j - filters::F4 { _mm_cvtepi32_ps (i) });
}

// Every source, four voices at once.
template <int Source, bool Noise, bool Fat>
void vectorSources (Pack& p, const CallValues& cv) noexcept
{
    using filters::F4;
    enum { phase1, phase2, sub1, sub2, mod1, mod2, perc, click, fm, tine, lfo, formant, noiseBits = formant + 6, slots };
    auto slot = [] (Synth::Voice& v, int s) -> void*
    {
        if (s >= formant && s < formant + 6)
            return &v.formantState[(s - formant) / 2][(s - formant) % 2];
        void* at[slots] { &v.phase1, &v.phase2, &v.subPhase1, &v.subPhase2, &v.modPhase1, &v.modPhase2,
                          &v.percEnv, &v.clickEnv, &v.fmEnv, &v.tineEnv, &v.lfoPhase };
        return s == noiseBits ? static_cast<void*> (&v.noiseState) : at[s];
    };
    F4 st[slots];
    p.loadState (st, slot);
    F4 fixed[2];
    p.loadState (fixed, [] (Synth::Voice& v, int s) -> void* { return s == 0 ? &v.velocity : &v.lfoRate; });
    const F4 vel = fixed[0];
    const F4 lfoStep = fixed[1] * cv.lfoStep;
    filters::SvfCoefficients4 formants[3];
    for (int f = 0; f < 3; ++f)
        formants[f] = { filters::splat (cv.formant[f].a1), filters::splat (cv.formant[f].a2),
                        filters::splat (cv.formant[f].a3), filters::splat (cv.formant[f].k) };
    const float pulseBase = 0.5f - 0.42f * cv.color;

    const float* sine = cv.sine;
    for (int c = 0; c < p.segments(); ++c)
    {
        const Pack::Segment seg = p.segment (c);
        if (seg.active == 0)
        {
            p.silence (seg.a, seg.b);
            continue;
        }
        const SourceBlock* blocks[4];
        for (int k = 0; k < 4; ++k)
            blocks[k] = &p.lane[k]->sources[seg.block[k]];
        const auto sb = filters::transposeCoefficients<SourceBlock4> (blocks);

        F4 saved[slots];
        std::copy (st, st + slots, saved);
        F4 t1 = st[phase1], t2 = st[phase2], u1 = st[sub1], u2 = st[sub2], m1 = st[mod1], m2 = st[mod2];
        F4 percEnv = st[perc], clickEnv = st[click], fmEnv = st[fm], tineEnv = st[tine], lfoPhase = st[lfo];
        F4 form[6];
        std::copy (st + formant, st + formant + 6, form);
        __m128i noise = _mm_castps_si128 (st[noiseBits].v);
        for (int i = seg.a; i < seg.b; ++i)
        {
            F4 o1, o2;
            if constexpr (Source == SynthSettings::analog)
            {
                o1 = saw4 (t1, sb.dt1, sb.inv1) - cv.color * saw4 (fraction4 (t1 + 0.5f), sb.dt1, sb.inv1);
                o2 = saw4 (t2, sb.dt2, sb.inv2) - cv.color * saw4 (fraction4 (t2 + 0.5f), sb.dt2, sb.inv2);
            }
            else if constexpr (Source == SynthSettings::pulse)
            {
                const F4 swing = 0.07f * sineLookup4 (sine, lfoPhase);
                const F4 w1 = clamp4 (pulseBase + swing, 0.06f, 0.94f);
                const F4 w2 = clamp4 (pulseBase - swing, 0.06f, 0.94f);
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
                u1 = wrap4 (u1 + 0.5f * sb.dt1);
                u2 = wrap4 (u2 + 0.5f * sb.dt2);
            }
            else if constexpr (Source == SynthSettings::keys)
            {
                const F4 index = 0.159f * cv.keysIndexScale * (0.65f * vel + 0.35f) * fmEnv;
                o1 = sineLookup4 (sine, t1 + index * sineLookup4 (sine, t1));
                o2 = sineLookup4 (sine, t2 + index * sineLookup4 (sine, t2));
                const F4 tineValue = sb.tineOn * 0.1f * vel * tineEnv * sineLookup4 (sine, 14.0f * t1);
                o1 = o1 + tineValue;
                o2 = o2 + tineValue;
                fmEnv = fmEnv + (0.12f - fmEnv) * cv.keysIndexCoef;
                tineEnv = tineEnv * cv.keysTineCoef;
            }
            else if constexpr (Source == SynthSettings::glass)
            {
                const F4 index = sb.glassOn * 0.159f * cv.glassIndexScale * (0.6f * vel + 0.4f) * fmEnv;
                o1 = sineLookup4 (sine, t1 + index * sineLookup4 (sine, m1));
                o2 = sineLookup4 (sine, t2 + index * sineLookup4 (sine, m2));
                fmEnv = fmEnv + (0.25f - fmEnv) * cv.glassIndexCoef;
                m1 = wrap4 (m1 + 3.5f * sb.dt1);
                m2 = wrap4 (m2 + 3.5f * sb.dt2);
            }
            else // VOX
            {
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
                l = (o1 + cv.mixSide * o2) * cv.mixScale;
                r = (o2 + cv.mixSide * o1) * cv.mixScale;
            }
            if constexpr (Noise)
            {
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
        st[phase1] = t1, st[phase2] = t2, st[sub1] = u1, st[sub2] = u2, st[mod1] = m1, st[mod2] = m2;
        st[perc] = percEnv, st[click] = clickEnv, st[fm] = fmEnv, st[tine] = tineEnv, st[lfo] = lfoPhase;
        std::copy (form, form + 6, st + formant);
        st[noiseBits] = { _mm_castsi128_ps (noise) };
        Pack::keepInactive (seg, st, saved);
    }
    p.storeState (st, slot);
}

template <int Source>
void vectorSources (Pack& p, const CallValues& cv, bool fat) noexcept
{
    if (cv.noise > 0.0f)
        fat ? vectorSources<Source, true, true> (p, cv) : vectorSources<Source, true, false> (p, cv);
    else
        fat ? vectorSources<Source, false, true> (p, cv) : vectorSources<Source, false, false> (p, cv);
}

void renderSources (Pack& p, int source, const CallValues& cv, bool fat) noexcept
{
    switch (source)
    {
        case SynthSettings::pulse: vectorSources<SynthSettings::pulse> (p, cv, fat); break;
        case SynthSettings::organ: vectorSources<SynthSettings::organ> (p, cv, fat); break;
        case SynthSettings::keys:  vectorSources<SynthSettings::keys> (p, cv, fat); break;
        case SynthSettings::glass: vectorSources<SynthSettings::glass> (p, cv, fat); break;
        case SynthSettings::vox:   vectorSources<SynthSettings::vox> (p, cv, fat); break;
        default:                   vectorSources<SynthSettings::analog> (p, cv, fat); break;
    }
}

// Filter state slots per channel: the character's integrators (and the ACID feedback
// high-pass), then the FAT low band.
constexpr int stateSlots = 6;
constexpr int fatSlot = 5;

template <int Character>
float* stateSlot (Synth::Voice& v, int slot) noexcept
{
    const int channel = slot / stateSlots;
    slot %= stateSlots;
    if (slot == fatSlot)
        return &v.fatLow[channel];
    if constexpr (Character == SynthSettings::ladder || Character == SynthSettings::acid)
        return slot < 4 ? &v.ladderState[channel][slot] : &v.acidHpState[channel];
    else if constexpr (Character == SynthSettings::vintage)
        return slot < 4 ? &v.vintageState[channel][slot / 2][slot % 2] : nullptr;
    else
        return slot < 4 ? &v.svfState[channel][slot / 2][slot % 2] : nullptr;
}

// The filter and for FAT the added low band, in place in the lanes. Two packs cut into
// the same segments run side by side: a filter is one long dependent chain per lane,
// and two packs keep twice as many chains in flight.
template <int Character, int Type, bool Fat, size_t N>
void filterPacks (Pack* const* packs, float fatCoef) noexcept
{
    using namespace filters;
    constexpr bool isLadder = Character == SynthSettings::ladder || Character == SynthSettings::acid;
    constexpr bool isVintage = Character == SynthSettings::vintage;
    using Coefficients4 = std::conditional_t<isLadder, LadderCoefficients4,
                                             std::conditional_t<isVintage, VintageCoefficients4, CleanCoefficients4>>;

    F4 st[N][2 * stateSlots];
    for (size_t n = 0; n < N; ++n)
        packs[n]->loadState (st[n], stateSlot<Character>);

    const F4 fat = splat (fatCoef);
    auto addLow = [&] (F4& x, F4& low) noexcept __attribute__ ((always_inline))
    {
        low = low + (x - low) * fat;
        x = x + 0.45f * low;
    };

    const Pack& first = *packs[0];
    for (int c = 0; c < first.segments(); ++c)
    {
        Pack::Segment seg[N];
        Coefficients4 co[N];
        int active = 0;
        for (size_t n = 0; n < N; ++n)
        {
            seg[n] = packs[n]->segment (c);
            active += seg[n].active;
            const LadderFilter::Coefficients* ladder[4];
            const VintageFilter::Coefficients* vintage[4];
            const CleanFilter::Coefficients* clean[4];
            for (int k = 0; k < 4; ++k)
            {
                const FilterBlock& fb = packs[n]->lane[k]->filters[seg[n].block[k]];
                ladder[k] = &fb.ladder;
                vintage[k] = &fb.vintage;
                clean[k] = &fb.clean;
            }
            if constexpr (isLadder)
                co[n] = transposeCoefficients<LadderCoefficients4> (ladder);
            else if constexpr (isVintage)
                co[n] = transposeCoefficients<VintageCoefficients4> (vintage);
            else
                co[n] = transposeCoefficients<CleanCoefficients4> (clean);
        }
        if (active == 0)
            continue;

        F4 saved[N][2 * stateSlots];
        std::copy (&st[0][0], &st[0][0] + N * 2 * stateSlots, &saved[0][0]);

        for (int i = seg[0].a; i < seg[0].b; ++i)
            for (size_t n = 0; n < N; ++n)
            {
                F4* sl = st[n];
                F4* sr = st[n] + stateSlots;
                F4& xl = packs[n]->left[i];
                F4& xr = packs[n]->right[i];
                if constexpr (isLadder)
                {
                    constexpr bool acid = Character == SynthSettings::acid;
                    xl = ladder4<acid, Type> (co[n], xl, sl, sl[4]);
                    xr = ladder4<acid, Type> (co[n], xr, sr, sr[4]);
                }
                else if constexpr (isVintage)
                {
                    xl = vintage4<Type> (co[n], xl, sl);
                    xr = vintage4<Type> (co[n], xr, sr);
                }
                else
                {
                    xl = clean4<Type> (co[n], xl, sl);
                    xr = clean4<Type> (co[n], xr, sr);
                }
                if constexpr (Fat)
                {
                    addLow (xl, sl[fatSlot]);
                    addLow (xr, sr[fatSlot]);
                }
            }

        for (size_t n = 0; n < N; ++n)
            Pack::keepInactive (seg[n], st[n], saved[n]);
    }
    for (size_t n = 0; n < N; ++n)
        packs[n]->storeState (st[n], stateSlot<Character>);
}

template <int Character, int Type>
void filterPacks (Pack* const* packs, int n, bool fat, float fatCoef) noexcept
{
    if (fat)
        n == 2 ? filterPacks<Character, Type, true, 2> (packs, fatCoef) : filterPacks<Character, Type, true, 1> (packs, fatCoef);
    else
        n == 2 ? filterPacks<Character, Type, false, 2> (packs, fatCoef) : filterPacks<Character, Type, false, 1> (packs, fatCoef);
}

template <int Character>
void filterPacks (int type, Pack* const* packs, int n, bool fat, float fatCoef) noexcept
{
    switch (type)
    {
        case 0: filterPacks<Character, 0> (packs, n, fat, fatCoef); break;
        case 1: filterPacks<Character, 1> (packs, n, fat, fatCoef); break;
        case 2: filterPacks<Character, 2> (packs, n, fat, fatCoef); break;
        default: filterPacks<Character, 3> (packs, n, fat, fatCoef); break;
    }
}

void filterPacks (const filters::FilterSetup& fs, Pack* const* packs, int n, bool fat, float fatCoef) noexcept
{
    switch (fs.character)
    {
        case 0: filterPacks<0> (fs.type, packs, n, fat, fatCoef); break;
        case 1: filterPacks<1> (fs.type, packs, n, fat, fatCoef); break;
        case 2: filterPacks<2> (fs.type, packs, n, fat, fatCoef); break;
        default: filterPacks<3> (fs.type, packs, n, fat, fatCoef); break;
    }
}

// Source, FAT drive, filter and FAT low band of up to eight voices sharing one filter
// setup, four to a pack; slices holds one or two packs' worth.
void renderPacks (VoiceSlice* const (&slices)[8], int numPacks, int count, int source,
                  const filters::FilterSetup& fs, bool fat, const CallValues& cv) noexcept
{
    Pack first (slices, count);
    renderSources (first, source, cv, fat);
    if (numPacks == 1)
    {
        Pack* packs[1] { &first };
        filterPacks (fs, packs, 1, fat, cv.fatCoef);
        first.scatter();
        return;
    }
    Pack second (slices + 4, count);
    renderSources (second, source, cv, fat);
    Pack* packs[2] { &first, &second };
    if (first.sameSegments (second))
    {
        filterPacks (fs, packs, 2, fat, cv.fatCoef);
    }
    else
    {
        filterPacks (fs, packs, 1, fat, cv.fatCoef);
        filterPacks (fs, packs + 1, 1, fat, cv.fatCoef);
    }
    first.scatter();
    second.scatter();
}

CallValues makeCallValues (const SynthSettings& s, double sampleRate) noexcept
{
    CallValues cv {};
    const float sr = (float) sampleRate;
    const float c = std::clamp (s.color, 0.0f, 1.0f);
    cv.sine = sineTable().data();
    cv.sr = sr;
    cv.halfRate = 0.45f * sr;
    cv.color = c;
    cv.attackStep = 1.0f / std::max (1.0f, s.attackMs * 0.001f * sr);
    auto timeCoef = [sr] (float ms) { return std::exp (-4.6f / (std::max (ms, 0.5f) * 0.001f * sr)); };
    cv.decayCoef = timeCoef (s.decayMs);
    cv.releaseCoef = timeCoef (s.releaseMs);
    cv.filterCoef = timeCoef (s.filterDecayMs);
    cv.glideFactor = s.glideMs > 0.5f ? 1.0f - std::exp (-48.0f / (s.glideMs * 0.001f * sr)) : 1.0f;
    cv.driftSmoothing = 1.0f - std::exp (-16.0f / (0.25f * sr));
    cv.cutoffNote = 69.0f + 12.0f * std::log2 (std::max (s.cutoffHz, 20.0f) / 440.0f);
    cv.cutoffMax = std::min (20000.0f, 0.45f * sr);
    cv.mixSide = 1.0f - 0.75f * std::clamp (s.width, 0.0f, 1.0f);
    cv.mixScale = 1.0f / (1.0f + cv.mixSide);
    cv.detune = s.detune > 0.0f ? 30.0f * std::pow (std::min (1.0f, s.detune), 1.5f) : 0.0f;
    cv.noise = s.noise * 0.35f;

    const float x = std::clamp (2.0f * c, 0.0f, 1.999f);
    const int row = (int) x;
    const float f = x - (float) row;
    float sum = 0.0f;
    for (int k = 0; k < 7; ++k)
    {
        cv.organLevels[k] = registrations[row][k] + f * (registrations[row + 1][k] - registrations[row][k]);
        sum += cv.organLevels[k];
    }
    for (auto& level : cv.organLevels)
        level *= 1.6f / sum;

    cv.keysIndexCoef = 1.0f - std::exp (-1.0f / (0.45f * sr));
    cv.keysTineCoef = std::exp (-1.0f / (0.035f * sr));
    cv.glassIndexCoef = 1.0f - std::exp (-1.0f / (1.2f * sr));
    cv.percCoef = std::exp (-1.0f / (0.18f * sr));
    cv.clickCoef = std::exp (-1.0f / (0.003f * sr));
    cv.keysIndexScale = 0.6f + 2.6f * c;
    cv.glassIndexScale = 0.3f + 2.4f * c;
    cv.fatCoef = 1.0f - std::exp (-2.0f * (float) M_PI * 150.0f / sr);
    cv.lfoStep = 1.0f / sr;

    cv.filter = filters::makeFilterSetup (s.filterType, s.character, s.resonance, false);
    cv.lowRootFilter = filters::makeFilterSetup (s.filterType, s.character, s.resonance, true);
    return cv;
}

// One control block's filter coefficients, also kept in the voice's own fields.
FilterBlock makeFilterBlock (Synth::Voice& v, const filters::FilterSetup& fs, float g) noexcept
{
    using namespace filters;
    FilterBlock fb;
    switch (fs.character)
    {
        case SynthSettings::clean:
            fb.clean = CleanFilter::make (g, fs.cleanK, fs.outputGain);
            break;
        case SynthSettings::vintage:
            fb.vintage = VintageFilter::make (g, fs.vintageK1, fs.vintageK2, fs.outputGain);
            v.vintageG = g;
            v.vintageK1 = fs.vintageK1;
            v.vintageK2 = fs.vintageK2;
            break;
        default:
        {
            const bool acid = fs.character == SynthSettings::acid;
            fb.ladder = LadderFilter::make (g, fs.rho, acid, fs.type, fs.outputGain, v.acidHpCoef);
            std::copy (fb.ladder.G, fb.ladder.G + 4, v.ladderG);
            v.ladderGProduct = fb.ladder.product;
            v.ladderK = fb.ladder.k;
            v.ladderComp = fb.ladder.comp;
            v.acidMode = acid;
            break;
        }
    }
    return fb;
}
} // namespace

void Synth::render (float* dryLeft, float* dryRight, float* echoLeft, float* echoRight,
                    float* spaceLeft, float* spaceRight, int start, int count,
                    const SynthSettings& settings) noexcept
{
    if (count <= 0)
        return;

    // Decaying envelopes and filter tails reach subnormal values, which cost many
    // times a normal operation; the render flushes them whoever calls it.
    const juce::ScopedNoDenormals noDenormals;

    CallValues cv = makeCallValues (settings, sampleRate);
    const int source = (settings.source >= 0 && settings.source <= SynthSettings::vox) ? settings.source
                                                                                        : (int) SynthSettings::analog;
    if (source == SynthSettings::vox)
    {
        const float x = std::clamp (3.0f * cv.color, 0.0f, 2.999f);
        const int i = (int) x;
        const float f = x - (float) i;
        static constexpr float damping[3] { 0.2f, 0.125f, 0.0909091f };
        static constexpr float gains[3] { 1.0f, 0.62f, 0.32f };
        for (int n = 0; n < 3; ++n)
        {
            const float hz = std::min (vowels[i][n] + f * (vowels[i + 1][n] - vowels[i][n]), cv.halfRate);
            formantG[n] = std::tan ((float) M_PI * hz / cv.sr);
            formantK[n] = damping[n];
            formantGain[n] = gains[n];
            cv.formant[n] = filters::SvfCoefficients::make (formantG[n], formantK[n]);
            cv.formantScale[n] = 3.0f * formantGain[n] * formantK[n];
        }
    }
    if (count > maxSlice)
    {
        render (dryLeft, dryRight, echoLeft, echoRight, spaceLeft, spaceRight, start, maxSlice, settings);
        render (dryLeft, dryRight, echoLeft, echoRight, spaceLeft, spaceRight, start + maxSlice,
                count - maxSlice, settings);
        return;
    }
    sliceBase = chunkOffset + start;

    const float halfDetune = cv.detune * 0.5f;
    const float cutoffBase = cv.cutoffNote + settings.move + 36.0f * settings.modWheel;
    const float sustain = settings.sustain;
    const float decayStep = 1.0f - cv.decayCoef;

    // Voices go through in groups: each voice's control blocks and envelopes in voice
    // order (the drift draws and MIDI notes keep their order), the group's sources and
    // filters four voices at a time, then each voice into the outputs in voice order.
    constexpr int groupSize = 16;
    VoiceSlice slices[groupSize];
    int used = 0;

    auto finishGroup = [&]
    {
        for (const auto* setup : { &cv.filter, &cv.lowRootFilter })
        {
            if (setup == &cv.lowRootFilter && cv.lowRootFilter.type == cv.filter.type)
                break; // one setup served both
            VoiceSlice* batch[8] {};
            int inBatch = 0;
            for (int k = 0; k < used; ++k)
            {
                if (slices[k].setup->type != setup->type)
                    continue;
                batch[inBatch++] = &slices[k];
                if (inBatch == 8)
                {
                    renderPacks (batch, 2, count, source, *setup, settings.fat, cv);
                    std::fill (batch, batch + 8, nullptr);
                    inBatch = 0;
                }
            }
            if (inBatch > 0)
                renderPacks (batch, (inBatch + 3) / 4, count, source, *setup, settings.fat, cv);
        }

        for (int k = 0; k < used; ++k)
        {
            const VoiceSlice& sl = slices[k];
            const auto& v = *sl.voice;
            const float pl = v.panLeft, pr = v.panRight, es = v.echoSend, ss = v.spaceSend;
            for (int i = sl.from; i < sl.to; ++i)
            {
                const float l = sl.left[i] * sl.amp[i] * pl;
                const float r = sl.right[i] * sl.amp[i] * pr;
                dryLeft[start + i] += l;
                dryRight[start + i] += r;
                echoLeft[start + i] += l * es;
                echoRight[start + i] += r * es;
                spaceLeft[start + i] += l * ss;
                spaceRight[start + i] += r * ss;
            }
        }
        used = 0;
    };

    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        // Strum and humanize delay: the note-on goes out where the voice starts sounding.
        const int skip = std::min (v.startDelay, count);
        v.startDelay -= skip;
        if (v.gate > 0)
            v.gate = std::max (1, v.gate - skip);
        if (v.startDelay == 0 && v.pendingNote >= 0)
        {
            if (queueNoteOn (v.pendingNote, v.pendingVelocity, sliceBase + skip))
                v.reportedNote = v.pendingNote;
            v.pendingNote = -1;
        }
        if (skip >= count)
            continue;

        const auto& fs = v.isLowRoot ? cv.lowRootFilter : cv.filter;
        const float velocityCut = 30.0f * (1.0f - v.velocity) * settings.velocityAmount;
        const float gain = v.gain;
        VoiceSlice& sl = slices[used];
        sl.voice = &v;
        sl.setup = &fs;
        sl.from = sl.to = skip;

        for (int blockStart = skip, block = 0; blockStart < count && v.active; blockStart += controlBlock, ++block)
        {
            const int n = std::min (controlBlock, count - blockStart);

            // Control rate: glide, drift, oscillator and filter frequencies.
            v.pitch += (v.targetPitch - v.pitch) * cv.glideFactor;
            if (v.driftCountdown <= 1)
            {
                v.driftCountdown = (int) ((random.nextFloat() * 0.35f + 0.25f) * cv.sr * 0.0625f);
                v.driftTarget1 = (2.0f * random.nextFloat() - 1.0f) * 7.0f * settings.drift;
                v.driftTarget2 = (2.0f * random.nextFloat() - 1.0f) * 7.0f * settings.drift;
                v.driftTargetCutoff = (2.0f * random.nextFloat() - 1.0f) * 1.5f * settings.drift;
            }
            else
            {
                --v.driftCountdown;
            }
            v.drift1 += (v.driftTarget1 - v.drift1) * cv.driftSmoothing;
            v.drift2 += (v.driftTarget2 - v.drift2) * cv.driftSmoothing;
            v.driftCutoff += (v.driftTargetCutoff - v.driftCutoff) * cv.driftSmoothing;

            const float base = v.pitch + settings.pitchBend + v.humanCents * 0.01f;
            const float f1 = 440.0f * std::exp2 ((base + (v.drift1 - halfDetune) * 0.01f - 69.0f) / 12.0f);
            const float f2 = 440.0f * std::exp2 ((base + (v.drift2 + halfDetune) * 0.01f - 69.0f) / 12.0f);

            SourceBlock sb;
            sb.dt1 = std::clamp (f1 / cv.sr, 0.0f, 0.45f);
            sb.dt2 = std::clamp (f2 / cv.sr, 0.0f, 0.45f);
            sb.inv1 = 1.0f / sb.dt1;
            sb.inv2 = 1.0f / sb.dt2;
            sb.organLevels[0] = cv.organLevels[0];
            for (int k = 1; k < 7; ++k)
                sb.organLevels[k] = organHarmonics[k] * f1 < cv.halfRate ? cv.organLevels[k] : 0.0f;
            sb.percOn = 3.0f * f1 < cv.halfRate ? 1.0f : 0.0f;
            sb.tineOn = 14.0f * f1 < cv.halfRate ? 1.0f : 0.0f;
            sb.glassOn = 3.5f * f1 < cv.halfRate ? 1.0f : 0.0f;

            // Key tracking: half an octave per octave around note 60, the low root as if at the root.
            const float cutNote = cutoffBase + 0.5f * (v.pitch + v.lowRootOffset - 60.0f)
                                  + settings.envAmount * v.filterEnv * 60.0f - velocityCut
                                  + v.cutoffOffset + v.driftCutoff;
            const float cutHz = std::clamp (440.0f * std::exp2 ((cutNote - 69.0f) / 12.0f), 20.0f, cv.cutoffMax);
            sl.sources[block] = sb;
            sl.filters[block] = makeFilterBlock (v, fs, std::tan ((float) M_PI * cutHz / cv.sr));

            // Sample rate: gate, then the amplitude and filter envelopes, in locals so the
            // stores to amp cannot force them through memory.
            float* amp = sl.amp + blockStart;
            float level = v.level, filterEnv = v.filterEnv, filterAttack = v.filterAttack;
            int stage = v.stage, gate = v.gate;
            int sounding = n;
            for (int i = 0; i < n; ++i)
            {
                if (gate > 0 && --gate == 0 && ! v.releasing)
                {
                    v.releasing = true;
                    stage = releaseStage;
                    v.pendingNote = -1;
                    if (v.reportedNote >= 0)
                        queueNoteOff (v.reportedNote, sliceBase + blockStart + i);
                    v.reportedNote = -1;
                }

                if (stage == attackStage)
                {
                    level += cv.attackStep;
                    if (level >= 1.0f)
                    {
                        level = 1.0f;
                        stage = decayStage;
                    }
                }
                else if (stage == decayStage)
                {
                    level += (sustain - level) * decayStep;
                }
                else
                {
                    level *= cv.releaseCoef;
                    if (level < 0.0001f)
                    {
                        v.active = false;
                        sounding = i;
                        break;
                    }
                }

                if (filterAttack == 1.0f)
                {
                    filterEnv += cv.attackStep;
                    if (filterEnv >= 1.0f)
                    {
                        filterEnv = 1.0f;
                        filterAttack = 0.0f;
                    }
                }
                else
                {
                    filterEnv *= cv.filterCoef;
                }

                amp[i] = level * gain;
            }
            v.level = level;
            v.filterEnv = filterEnv;
            v.filterAttack = filterAttack;
            v.stage = stage;
            v.gate = gate;

            if (sounding == 0)
                break;

            sl.to = blockStart + sounding;
        }

        if (sl.to == sl.from)
            continue;
        if (++used == groupSize)
            finishGroup();
    }
    if (used > 0)
        finishGroup();

    renderedTo = start + count;
}
} // namespace mlx
