/*
 * Filters one or two packs of voices, one voice per SIMD lane, after the sources have filled the
 * packs' left and right buffers. renderPacks sets the order: sources, filter in place, then
 * scatter. Character, type, FAT and pack count arrive as run-time values, and the filterPacks
 * overloads turn them step by step into template arguments, so the sample loop needs no switches
 * for them. Filter memory belongs to the voices: it is loaded into lanes before the first segment
 * and stored after the last, so the next slice carries on from there.
 */
#include "engine/kernels/VoicePack.h"

#include "engine/SynthSettings.h"
#include "engine/filters/FilterPack.h"

#include <type_traits>

namespace mlx
{
inline namespace MLX_TARGET
{
namespace
{
// Filter state slots per channel: the character's integrators (and the ACID feedback
// high-pass), then the FAT low band.
constexpr int stateSlots = 6;
// Slot 4 stays reserved in characters that have no high-pass, so the low band sits at index 5
// whatever the character.
constexpr int fatSlot = 5;

// Maps a flat slot number to a field of the voice: 0 to 5 for the left channel, 6 to 11 for the
// right. Slot 9 gives channel 1, slot 3, so ladderState[1][3] for the ladder and svfState[1][1][1]
// for the last branch. Null marks a slot the character has no field for.
template <int Character>
float* stateSlot (SynthVoice& v, int slot) noexcept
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
template <class V, int Character, int Type, bool Fat, size_t N>
void filterPacks (VoicePack<V>* const* packs, const filters::FilterSetup& fs, float fatCoef) noexcept
{
    using namespace filters;
    constexpr int L = V::lanes;
    constexpr bool isLadder = Character == SynthSettings::ladder || Character == SynthSettings::acid;
    constexpr bool isVintage = Character == SynthSettings::vintage;
    using Coefficients = std::conditional_t<isLadder, LadderCoefficientsOf<V>,
                                            std::conditional_t<isVintage, VintageCoefficientsOf<V>, CleanCoefficientsOf<V>>>;

    // Left channel in the first six entries, right in the next six, the order stateSlot decodes.
    V st[N][2 * stateSlots];
    V hpCoef[N][1]; // the ACID feedback high-pass, fixed per voice
    for (size_t n = 0; n < N; ++n)
    {
        packs[n]->loadState (st[n], stateSlot<Character>);
        packs[n]->loadState (hpCoef[n], [] (SynthVoice& v, int) -> void* { return &v.acidHpCoef; });
    }

    const V fat = V::fill (fatCoef);
    auto addLow = [&] (V& x, V& low) MLX_INLINE_LAMBDA
    {
        // The low band follows the filtered sample before it is added to it, so the boost doesn't
        // feed its own follower. With fat = 0.1, low = 0 and x = 1, low becomes 0.1 and x 1.045.
        low = low + (x - low) * fat;
        x = x + 0.45f * low;
    };

    // Segment bounds come from the first pack alone, so with two packs the caller must have
    // checked that both are cut alike.
    const VoicePack<V>& first = *packs[0];
    for (int c = 0; c < first.segments(); ++c)
    {
        typename VoicePack<V>::Segment seg[N];
        Coefficients co[N];
        int active = 0;
        bool everyLane = true;
        for (size_t n = 0; n < N; ++n)
        {
            seg[n] = packs[n]->segment (c);
            active += seg[n].active;
            everyLane = everyLane && seg[n].active == L;
            alignas (32) float lanesG[VoicePack<V>::width];
            // Lanes can be at different control blocks within one segment, so each reads filterG
            // at its own block index.
            for (int k = 0; k < L; ++k)
                lanesG[k] = packs[n]->lane[k]->filterG[seg[n].block[k]];
            const V g = V::load (lanesG);
            if constexpr (isLadder)
                LadderFilter::fill (co[n], g, fs.rho, Character == SynthSettings::acid, fs.type, fs.outputGain,
                                    hpCoef[n][0]);
            else if constexpr (isVintage)
                VintageFilter::fill (co[n], g, fs.vintageK1, fs.vintageK2, fs.outputGain);
            else
                CleanFilter::fill (co[n], g, fs.cleanK, fs.outputGain);
        }
        // Skipped only when no lane of either pack sounds; the filter state then stays as it was.
        if (active == 0)
            continue;

        V saved[N][2 * stateSlots]; // read back only where some lane stands still
        // One idle lane in either pack is enough to save both, because the sample loop advances
        // all lanes alike.
        if (! everyLane)
            for (size_t n = 0; n < N; ++n)
                simd::copyN (st[n], 2 * stateSlots, saved[n]);

        for (int i = seg[0].a; i < seg[0].b; ++i)
            for (size_t n = 0; n < N; ++n)
            {
                V* sl = st[n];
                V* sr = st[n] + stateSlots;
                V& xl = packs[n]->left[i];
                V& xr = packs[n]->right[i];
                if constexpr (isLadder)
                {
                    constexpr bool acid = Character == SynthSettings::acid;
                    xl = ladderStep<acid, Type> (co[n], xl, sl, sl[4]);
                    xr = ladderStep<acid, Type> (co[n], xr, sr, sr[4]);
                }
                else if constexpr (isVintage)
                {
                    xl = vintageStep<Type> (co[n], xl, sl);
                    xr = vintageStep<Type> (co[n], xr, sr);
                }
                else
                {
                    xl = cleanStep<Type> (co[n], xl, sl);
                    xr = cleanStep<Type> (co[n], xr, sr);
                }
                if constexpr (Fat)
                {
                    addLow (xl, sl[fatSlot]);
                    addLow (xr, sr[fatSlot]);
                }
            }

        // Idle lanes were computed along with the rest; their state is put back here, before the
        // next segment can build on it.
        for (size_t n = 0; n < N; ++n)
            VoicePack<V>::keepInactive (seg[n], st[n], saved[n]);
    }
    for (size_t n = 0; n < N; ++n)
        packs[n]->storeState (st[n], stateSlot<Character>);
}

template <class V, int Character, int Type>
void filterPacks (VoicePack<V>* const* packs, int n, bool fat, const filters::FilterSetup& fs, float fatCoef) noexcept
{
    if (fat)
        n == 2 ? filterPacks<V, Character, Type, true, 2> (packs, fs, fatCoef)
               : filterPacks<V, Character, Type, true, 1> (packs, fs, fatCoef);
    else
        n == 2 ? filterPacks<V, Character, Type, false, 2> (packs, fs, fatCoef)
               : filterPacks<V, Character, Type, false, 1> (packs, fs, fatCoef);
}

template <class V, int Character>
void filterPacks (VoicePack<V>* const* packs, int n, bool fat, const filters::FilterSetup& fs, float fatCoef) noexcept
{
    switch (fs.type)
    {
        case 0: filterPacks<V, Character, 0> (packs, n, fat, fs, fatCoef); break;
        case 1: filterPacks<V, Character, 1> (packs, n, fat, fs, fatCoef); break;
        case 2: filterPacks<V, Character, 2> (packs, n, fat, fs, fatCoef); break;
        default: filterPacks<V, Character, 3> (packs, n, fat, fs, fatCoef); break;
    }
}

template <class V>
void filterPacks (const filters::FilterSetup& fs, VoicePack<V>* const* packs, int n, bool fat, float fatCoef) noexcept
{
    // The case numbers have to agree with the SynthSettings character constants that stateSlot and
    // the sample loop compare against.
    switch (fs.character)
    {
        case 0: filterPacks<V, 0> (packs, n, fat, fs, fatCoef); break;
        case 1: filterPacks<V, 1> (packs, n, fat, fs, fatCoef); break;
        case 2: filterPacks<V, 2> (packs, n, fat, fs, fatCoef); break;
        default: filterPacks<V, 3> (packs, n, fat, fs, fatCoef); break;
    }
}

} // namespace

// slices must hold numPacks times V::lanes entries; numPacks is 1 or 2, as everything but 1 is
// handled as two.
template <class V>
void renderPacks (VoiceSlice* const* slices, int numPacks, int count, int source,
                  const filters::FilterSetup& fs, bool fat, const SynthCallValues& cv) noexcept
{
    VoicePack<V> first (slices, count);
    renderSources (first, source, cv, fat);
    if (numPacks == 1)
    {
        VoicePack<V>* packs[1] { &first };
        filterPacks (fs, packs, 1, fat, cv.fatCoef);
        first.scatter();
        return;
    }
    VoicePack<V> second (slices + V::lanes, count);
    renderSources (second, source, cv, fat);
    VoicePack<V>* packs[2] { &first, &second };
    // The joint loop walks the first pack's segments, so packs that are cut differently must each
    // run alone.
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

// The template's body lives here, so these instantiations are what other source files link to; a
// new vector type needs its own line.
template void renderPacks<simd::F4> (VoiceSlice* const*, int, int, int, const filters::FilterSetup&, bool,
                                     const SynthCallValues&) noexcept;
#if defined(MLX_TARGET_AVX2)
template void renderPacks<simd::F8> (VoiceSlice* const*, int, int, int, const filters::FilterSetup&, bool,
                                     const SynthCallValues&) noexcept;
#endif
} // namespace MLX_TARGET
} // namespace mlx
