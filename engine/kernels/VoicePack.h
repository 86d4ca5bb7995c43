#pragma once

#include "engine/SynthSlices.h"
#include "engine/SynthTables.h"
#include "engine/filters/CleanFilter.h"
#include "engine/filters/LadderFilter.h"
#include "engine/filters/VintageFilter.h"
#include "engine/simd/Basics.h"
#include "engine/simd/Lanes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mlx
{
inline namespace MLX_TARGET
{
// Up to four (F4) or eight (F8) voices side by side in the lanes of vector registers.
// Each lane switches to its next control block on its own, so the slice is cut into
// segments wherever some lane starts, stops or changes block; a lane keeps its state
// where it is silent.
template <class V>
struct VoicePack
{
    static constexpr int L = V::lanes;
    static constexpr size_t width = (size_t) L; // L as an array bound

    struct Segment
    {
        int a, b;
        int active;
        int block[width];
        alignas (32) std::uint32_t bits[width];
        typename V::Mask mask() const noexcept { return V::loadMask (bits); }
    };

    VoiceSlice* lane[width];
    bool real[width];
    int count;
    int cuts[2 + width * (size_t) (synthMaxBlocks + 1)];
    int numCuts = 0;
    V left[synthMaxSlice], right[synthMaxSlice];

    // slices: L voices, or null for an empty lane (not the first).
    VoicePack (VoiceSlice* const* slices, int n) noexcept : count (n)
    {
        for (int k = 0; k < L; ++k)
        {
            real[k] = slices[k] != nullptr;
            lane[k] = real[k] ? slices[k] : slices[0]; // an empty lane shadows the first
        }
        cuts[numCuts++] = 0;
        cuts[numCuts++] = count;
        for (int k = 0; k < L; ++k)
            if (real[k])
            {
                for (int at = lane[k]->from; at < lane[k]->to; at += synthControlBlock)
                    cuts[numCuts++] = at;
                cuts[numCuts++] = lane[k]->to;
            }
        sortAndMerge();
        silence (count, padded());
    }

    // The cuts ascending, each once. They are sample positions 0..maxSlice, so a bit
    // set sorts them (and a library sort compiled into a kernel copy could stand in for
    // the baseline's own).
    void sortAndMerge() noexcept
    {
        static_assert (synthMaxSlice < 128);
        std::uint64_t seen[2] {};
        for (int i = 0; i < numCuts; ++i)
            seen[cuts[i] >> 6] |= std::uint64_t (1) << (cuts[i] & 63);
        numCuts = 0;
        for (int w = 0; w < 2; ++w)
            for (std::uint64_t bits = seen[w]; bits != 0; bits &= bits - 1)
                cuts[numCuts++] = 64 * w + __builtin_ctzll (bits);
    }

    // Samples where no lane sounds still go through the transposes.
    void silence (int a, int b) noexcept
    {
        simd::fillN (left + a, b - a, V::zero());
        simd::fillN (right + a, b - a, V::zero());
    }

    int segments() const noexcept { return numCuts - 1; }

    bool sameSegments (const VoicePack& other) const noexcept
    {
        if (numCuts != other.numCuts)
            return false;
        for (int i = 0; i < numCuts; ++i)
            if (cuts[i] != other.cuts[i])
                return false;
        return true;
    }

    Segment segment (int c) const noexcept
    {
        Segment s;
        s.a = cuts[c];
        s.b = cuts[c + 1];
        s.active = 0;
        for (int k = 0; k < L; ++k)
        {
            const bool on = real[k] && lane[k]->from <= s.a && s.b <= lane[k]->to;
            s.bits[k] = on ? 0xffffffffu : 0u;
            s.active += on ? 1 : 0;
            s.block[k] = on ? (s.a - lane[k]->from) / synthControlBlock : 0;
        }
        return s;
    }

    int padded() const noexcept { return (count + L - 1) & ~(L - 1); }

    // The lanes back into the voices' slice buffers.
    void scatter() noexcept
    {
        // Lanes without a voice write into a spare slice.
        alignas (32) float spare[2][synthMaxSlice];
        float* outLeft[width];
        float* outRight[width];
        for (int k = 0; k < L; ++k)
        {
            outLeft[k] = real[k] ? lane[k]->left : spare[0];
            outRight[k] = real[k] ? lane[k]->right : spare[1];
        }
        for (int i = 0; i < padded(); i += L)
        {
            simd::transposeStore (left + i, outLeft, i);
            simd::transposeStore (right + i, outRight, i);
        }
    }

    // Per-voice state in and out of lanes: get (voice, slot) points at a 4-byte value (or
    // is null), the same member of every voice, so its place is looked up once per slot.
    template <size_t N, class Get>
    void loadState (V (&st)[N], Get get) const noexcept
    {
        std::ptrdiff_t at[N];
        placesOf (get, at);
        for (size_t s = 0; s < N; ++s)
        {
            alignas (32) float t[width];
            for (int k = 0; k < L; ++k)
            {
                t[k] = 0.0f;
                if (at[s] >= 0)
                    std::memcpy (&t[k], bytesOf (*lane[k]->voice) + at[s], sizeof (float));
            }
            st[s] = V::load (t);
        }
    }

    template <size_t N, class Get>
    void storeState (const V (&st)[N], Get get) const noexcept
    {
        std::ptrdiff_t at[N];
        placesOf (get, at);
        for (size_t s = 0; s < N; ++s)
        {
            alignas (32) float t[width];
            st[s].store (t);
            if (at[s] >= 0)
                for (int k = 0; k < L; ++k)
                    if (real[k])
                        std::memcpy (bytesOf (*lane[k]->voice) + at[s], &t[k], sizeof (float));
        }
    }

private:
    static unsigned char* bytesOf (SynthVoice& v) noexcept { return reinterpret_cast<unsigned char*> (&v); }

    // Each slot's byte offset in a voice, -1 for none.
    template <size_t N, class Get>
    void placesOf (Get get, std::ptrdiff_t (&at)[N]) const noexcept
    {
        SynthVoice& v = *lane[0]->voice;
        for (size_t s = 0; s < N; ++s)
        {
            const void* p = get (v, (int) s);
            at[s] = p != nullptr ? static_cast<const unsigned char*> (p) - bytesOf (v) : -1;
        }
    }

public:
    template <size_t N>
    static void keepInactive (const Segment& seg, V (&st)[N], const V (&saved)[N]) noexcept
    {
        if (seg.active == L)
            return;
        const auto m = seg.mask();
        for (size_t s = 0; s < N; ++s)
            st[s] = simd::select (m, st[s], saved[s]);
    }
};

// The sources of a pack's voices, with the FAT drive, into its lanes.
template <class V>
void renderSources (VoicePack<V>& p, int source, const SynthCallValues& cv, bool fat) noexcept;

// Source, FAT drive, filter and FAT low band of voices sharing one filter setup:
// slices holds numPacks x V::lanes voices (null for an empty lane, never a pack's
// first), then the lanes go back into the slices. Two packs cut into the same
// segments share the filter loop. Instantiated for the lane types of each instruction
// set's copy of the kernels (engine/kernels).
template <class V>
void renderPacks (VoiceSlice* const* slices, int numPacks, int count, int source,
                  const filters::FilterSetup& fs, bool fat, const SynthCallValues& cv) noexcept;
} // namespace MLX_TARGET
} // namespace mlx
