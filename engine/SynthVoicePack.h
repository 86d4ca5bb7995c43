#pragma once

#include "engine/Synth.h"
#include "engine/filters/CleanFilter.h"
#include "engine/filters/FilterSetup.h"
#include "engine/filters/LadderFilter.h"
#include "engine/filters/Simd4.h"
#include "engine/filters/StateVariable.h"
#include "engine/filters/VintageFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The synth renders its voices four at a time: each voice's control blocks and
// envelope first (Synth::render), then source and filter for four voices in the lanes
// of SSE registers, every lane computing exactly what one voice alone would.
namespace mlx
{
// Control rate: glide, drift and the oscillator and filter frequencies step every 16 samples.
inline constexpr int synthControlBlock = 16;

// Everything of one render call that is the same for every voice.
struct SynthCallValues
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

inline constexpr int synthMaxBlocks = Synth::maxSlice / synthControlBlock;

// One voice's slice: its control blocks and envelope, then its signal through source
// and filter.
struct VoiceSlice
{
    alignas (16) float left[Synth::maxSlice];
    alignas (16) float right[Synth::maxSlice];
    alignas (16) float amp[Synth::maxSlice];
    SourceBlock sources[synthMaxBlocks]; // one per control block from `from`
    FilterBlock filters[synthMaxBlocks];
    Synth::Voice* voice;
    const filters::FilterSetup* setup;
    int from, to; // sounding samples within the slice
};

// Up to four voices side by side in the lanes of SSE registers. Each lane switches
// to its next control block on its own, so the slice is cut into segments wherever
// some lane starts, stops or changes block; a lane keeps its state where it is silent.
struct VoicePack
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
    int cuts[2 + 4 * (synthMaxBlocks + 1)];
    int numCuts = 0;
    filters::F4 left[Synth::maxSlice], right[Synth::maxSlice];

    // slices: four voices, or null for an empty lane (not the first).
    VoicePack (VoiceSlice* const* slices, int n) noexcept : count (n)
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
                for (int at = lane[k]->from; at < lane[k]->to; at += synthControlBlock)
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

    bool sameSegments (const VoicePack& other) const noexcept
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
            s.block[k] = on ? (s.a - lane[k]->from) / synthControlBlock : 0;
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

// The sources of a pack's voices, with the FAT drive, into its lanes.
void renderSources (VoicePack& p, int source, const SynthCallValues& cv, bool fat) noexcept;

// Source, FAT drive, filter and FAT low band of up to eight voices sharing one filter
// setup, four to a pack; slices holds one or two packs' worth, then the lanes go back
// into the slices.
void renderPacks (VoiceSlice* const (&slices)[8], int numPacks, int count, int source,
                  const filters::FilterSetup& fs, bool fat, const SynthCallValues& cv) noexcept;
} // namespace mlx
