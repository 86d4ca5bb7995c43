/*
 * Proves that the four-lane filters give exactly the same floats as the one-voice filters, for
 * each character and type from 0 to 3. Coefficients are made per voice, rearranged into lanes, and
 * both forms then run over the same input with separate state. Since that state carries from
 * sample to sample, both must start at zero and take each sample once, in the same order.
 */
#include "engine/filters/FilterPack.h"
#include "engine/filters/FilterSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace mlx::filters;
using mlx::simd::F4;

namespace
{
// One voice's coefficients (all-float structs) per lane, as the four-lane filter reads them.
template <class Lanes, class Scalar, size_t L>
Lanes transposeCoefficients (const Scalar* const (&lanes)[L])
{
    // The structs are copied as raw bytes, so this count holds only while they contain nothing but
    // floats.
    constexpr size_t fields = sizeof (Scalar) / sizeof (float);
    static_assert (sizeof (Lanes) == L * sizeof (Scalar), "lane struct must mirror the scalar one");
    alignas (32) float t[fields * L];
    for (size_t lane = 0; lane < L; ++lane)
    {
        float f[fields];
        std::memcpy (f, lanes[lane], sizeof (Scalar));
        // Values of one field sit next to each other, one per lane: with four lanes, field 2 of
        // lane 1 goes to t[9].
        for (size_t i = 0; i < fields; ++i)
            t[i * L + lane] = f[i];
    }
    Lanes out;
    std::memcpy (&out, t, sizeof (Lanes));
    return out;
}

// Stricter than ==: 0.0f and -0.0f differ here, while two NaNs with the same bits match.
bool sameBits (float a, float b)
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, 4);
    std::memcpy (&y, &b, 4);
    return x == y;
}

// Four voices with their own cutoffs through the four-lane filter and, one at a time,
// through the one-voice filter: every lane must match its voice bit for bit, over loud
// input that drives the saturators and the resonance hard.
template <int Character, int Type>
void expectLanesMatchSingleVoices()
{
    const float cutoffs[4] { 40.0f, 700.0f, 5000.0f, 19000.0f };
    const float resonance = 0.9f;
    const auto setup = makeFilterSetup (Type, Character, resonance, false);
    LadderFilter::Coefficients ladder[4];
    VintageFilter::Coefficients vintage[4];
    CleanFilter::Coefficients clean[4];
    for (int k = 0; k < 4; ++k)
    {
        // Cutoffs must stay below 24000, half the rate, where the tangent blows up. 19000 gives
        // about 2.9.
        const float g = std::tan ((float) M_PI * cutoffs[k] / 48000.0f);
        ladder[k] = LadderFilter::make (g, setup.rho, Character == 2, Type, setup.outputGain, 0.004f);
        vintage[k] = VintageFilter::make (g, setup.vintageK1, setup.vintageK2, setup.outputGain);
        clean[k] = CleanFilter::make (g, setup.cleanK, setup.outputGain);
    }
    const LadderFilter::Coefficients* ladderLanes[4] { &ladder[0], &ladder[1], &ladder[2], &ladder[3] };
    const VintageFilter::Coefficients* vintageLanes[4] { &vintage[0], &vintage[1], &vintage[2], &vintage[3] };
    const CleanFilter::Coefficients* cleanLanes[4] { &clean[0], &clean[1], &clean[2], &clean[3] };
    const auto ladder4c = transposeCoefficients<LadderCoefficients4> (ladderLanes);
    const auto vintage4c = transposeCoefficients<VintageCoefficients4> (vintageLanes);
    const auto clean4c = transposeCoefficients<CleanCoefficients4> (cleanLanes);

    // State of the single filters, one row per voice: ls and z serve the ladders, s2 the other two
    // characters.
    float ls[4][4] {}, z[4] {}, s2[4][2][2] {};
    F4 lanes[5] {}; // four integrators (and the feedback high-pass for the ladders)
    for (auto& l : lanes)
        l = F4::fill (0.0f);

    std::uint32_t noise = 22222u;
    int mismatches = 0;
    for (int i = 0; i < 2000; ++i)
    {
        alignas (16) float x[4];
        for (int k = 0; k < 4; ++k)
        {
            // The unsigned product wraps by design. Dropping the low 8 bits leaves 24, which a
            // float holds exactly, so the noise spans -2 to just under 2. The offset flips sign
            // every 100 samples, taking the input to about 4.5 either way.
            noise = noise * 1664525u + 1013904223u;
            x[k] = 4.0f * ((float) (noise >> 8) / 16777216.0f - 0.5f) + (i % 200 < 100 ? 2.5f : -2.5f);
        }
        const F4 in = F4::load (x);
        F4 out;
        // Characters 1 and 2 share the ladder and differ only in its first template argument,
        // which must agree with the flag given to make above.
        if constexpr (Character == 0) out = cleanStep<Type> (clean4c, in, lanes);
        else if constexpr (Character == 3) out = vintageStep<Type> (vintage4c, in, lanes);
        else out = ladderStep<Character == 2, Type> (ladder4c, in, lanes, lanes[4]);
        alignas (16) float y[4];
        out.store (y);

        for (int k = 0; k < 4; ++k)
        {
            float single;
            if constexpr (Character == 0) single = CleanFilter::process<Type> (clean[k], x[k], s2[k]);
            else if constexpr (Character == 3) single = VintageFilter::process<Type> (vintage[k], x[k], s2[k]);
            else single = LadderFilter::process<Character == 2, Type> (ladder[k], x[k], ls[k], z[k]);
            // Counted rather than expected on the spot, so a broken lane gives one failure instead
            // of thousands.
            mismatches += sameBits (single, y[k]) ? 0 : 1;
            // Matching bits would also pass if both forms had turned into the same NaN, so the
            // final output must be finite as well.
            if (i == 1999)
            {
                EXPECT_TRUE (std::isfinite (single));
            }
        }
    }
    EXPECT_EQ (mismatches, 0) << "character " << Character << " type " << Type;
}

// Types are template arguments, so a run-time loop cannot supply them.
template <int Character>
void expectCharacter()
{
    expectLanesMatchSingleVoices<Character, 0>();
    expectLanesMatchSingleVoices<Character, 1>();
    expectLanesMatchSingleVoices<Character, 2>();
    expectLanesMatchSingleVoices<Character, 3>();
}
} // namespace

TEST (SynthFilterPack, FourLanesMatchFourSingleVoicesBitForBit)
{
    expectCharacter<0>();
    expectCharacter<1>();
    expectCharacter<2>();
    expectCharacter<3>();
}

TEST (SynthFilterPack, LaneSaturatorClampsAndKeepsNaN)
{
    alignas (16) const float x[4] { 10.0f, -10.0f, 0.5f, std::numeric_limits<float>::quiet_NaN() };
    alignas (16) float y[4];
    saturate (F4::load (x)).store (y);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE (sameBits (y[k], saturate (x[k]))) << k;
    // Only NaN-ness is checked in this lane, not its bits: the two forms may return different NaN
    // patterns.
    EXPECT_TRUE (std::isnan (y[3]));
    EXPECT_TRUE (std::isnan (saturate (x[3])));
}
