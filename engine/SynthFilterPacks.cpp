/*
 * Turns batches of voice slices into finished stereo signal, four voices to a pack. Each pack gets
 * its sources rendered first, then the filter works in place on the same lanes, and scatter comes
 * last. The filter loop is a template on character, type, FAT and pack count, and a chain of
 * overloads turns the run-time settings into those arguments one at a time. Filter state is loaded
 * from the voices once, carried through all segments in lane registers and stored once at the end.
 */
#include "engine/SynthVoicePack.h"

#include "engine/filters/FilterPack.h"

#include <type_traits>

namespace mlx
{
namespace
{
// Filter state slots per channel: the character's integrators (and the ACID feedback
// high-pass), then the FAT low band.
constexpr int stateSlots = 6;
// With slots 0 to 3 for the integrators, 4 for the high-pass and 5 for the low band, the right
// channel's slots are 6 to 11.
constexpr int fatSlot = 5;

// Finds the voice field behind a slot. In the clean filter slot 9 is channel 1, slot 3, so
// svfState[1][1][1]. Slot 4 has no field in the clean and vintage characters and gives null.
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
void filterPacks (VoicePack* const* packs, float fatCoef) noexcept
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
    auto addLow = [&] (F4& x, F4& low) MLX_INLINE_LAMBDA
    {
        // A one-pole low-pass, updated before it is added. From low = 0 with x = 1 and a
        // coefficient of 0.02, low becomes 0.02 and x becomes 1.009.
        low = low + (x - low) * fat;
        x = x + 0.45f * low;
    };

    // The first pack's segments drive the loop for every pack, so a pair must be cut at the same
    // samples.
    const VoicePack& first = *packs[0];
    for (int c = 0; c < first.segments(); ++c)
    {
        VoicePack::Segment seg[N];
        Coefficients4 co[N];
        int active = 0;
        for (size_t n = 0; n < N; ++n)
        {
            seg[n] = packs[n]->segment (c);
            active += seg[n].active;
            // Pointers to all three kinds are collected, but only the kind chosen by Character is
            // transposed.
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
        // Skipped only when no lane of any pack is active; the state then stays as it was.
        if (active == 0)
            continue;

        // The loop below advances all lanes, active or not, so keepInactive needs the state from
        // before the segment as well.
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
                // The low band follows the filtered signal, so it has to come after the filter
                // step.
                if constexpr (Fat)
                {
                    addLow (xl, sl[fatSlot]);
                    addLow (xr, sr[fatSlot]);
                }
            }

        for (size_t n = 0; n < N; ++n)
            VoicePack::keepInactive (seg[n], st[n], saved[n]);
    }
    for (size_t n = 0; n < N; ++n)
        packs[n]->storeState (st[n], stateSlot<Character>);
}

// Turns the pack count and the FAT switch into template arguments, which keeps both decisions out
// of the sample loop. Any n other than 2 runs a single pack.
template <int Character, int Type>
void filterPacks (VoicePack* const* packs, int n, bool fat, float fatCoef) noexcept
{
    if (fat)
        n == 2 ? filterPacks<Character, Type, true, 2> (packs, fatCoef) : filterPacks<Character, Type, true, 1> (packs, fatCoef);
    else
        n == 2 ? filterPacks<Character, Type, false, 2> (packs, fatCoef) : filterPacks<Character, Type, false, 1> (packs, fatCoef);
}

template <int Character>
void filterPacks (int type, VoicePack* const* packs, int n, bool fat, float fatCoef) noexcept
{
    switch (type)
    {
        case 0: filterPacks<Character, 0> (packs, n, fat, fatCoef); break;
        case 1: filterPacks<Character, 1> (packs, n, fat, fatCoef); break;
        case 2: filterPacks<Character, 2> (packs, n, fat, fatCoef); break;
        // Type 3 and any value outside 0 to 2 end up here.
        default: filterPacks<Character, 3> (packs, n, fat, fatCoef); break;
    }
}

void filterPacks (const filters::FilterSetup& fs, VoicePack* const* packs, int n, bool fat, float fatCoef) noexcept
{
    switch (fs.character)
    {
        case 0: filterPacks<0> (fs.type, packs, n, fat, fatCoef); break;
        case 1: filterPacks<1> (fs.type, packs, n, fat, fatCoef); break;
        case 2: filterPacks<2> (fs.type, packs, n, fat, fatCoef); break;
        // Character 3 and any value outside 0 to 2 end up here.
        default: filterPacks<3> (fs.type, packs, n, fat, fatCoef); break;
    }
}

} // namespace

// Renders slices 0 to 3, and with a second pack slices 4 to 7 as well. Both packs have their
// sources complete before either is filtered, because the paired filter loop reads the two
// together.
void renderPacks (VoiceSlice* const (&slices)[8], int numPacks, int count, int source,
                  const filters::FilterSetup& fs, bool fat, const SynthCallValues& cv) noexcept
{
    VoicePack first (slices, count);
    renderSources (first, source, cv, fat);
    if (numPacks == 1)
    {
        VoicePack* packs[1] { &first };
        filterPacks (fs, packs, 1, fat, cv.fatCoef);
        first.scatter();
        return;
    }
    VoicePack second (slices + 4, count);
    renderSources (second, source, cv, fat);
    VoicePack* packs[2] { &first, &second };
    // The paired loop uses one set of segment bounds, so packs cut differently are filtered one
    // after the other.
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
} // namespace mlx
