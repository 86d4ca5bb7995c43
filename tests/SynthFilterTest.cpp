/*
 * Checks filter coefficients against worked numbers, then the frequency response of every
 * character and type. The first test reads what makeFilterSetup and LadderFilter::make return and
 * runs no audio. The second sends sines through the process templates: responseOf turns a runtime
 * type into one response instance, which builds its coefficients, runs 9600 samples and returns a
 * gain to compare between frequencies. Filter state is local to one call, so no measurement
 * affects the next.
 */
#include "engine/filters/CleanFilter.h"
#include "engine/filters/FilterSetup.h"
#include "engine/filters/LadderFilter.h"
#include "engine/filters/VintageFilter.h"
#include "engine/SineTable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mlx::filters;

TEST (SynthFilter, ResonanceMapsToDampingFeedbackAndGains)
{
    const auto r0 = makeFilterSetup (0, 0, 0.0f, false);
    EXPECT_FLOAT_EQ (r0.cleanK, 2.0f);
    EXPECT_FLOAT_EQ (r0.rho, 0.0f);
    EXPECT_FLOAT_EQ (makeFilterSetup (1, 3, 0.0f, false).vintageK1, 1.0f / 1.2f); // Q 0.6

    const auto lad = LadderFilter::make (0.1f, makeFilterSetup (0, 1, 1.0f, false).rho, false, 0, 1.0f, 0.0f);
    EXPECT_NEAR (lad.k, 3.98f, 0.005f);
    EXPECT_NEAR (lad.comp, 3.39f, 0.005f);
    const auto acid = LadderFilter::make (0.1f, makeFilterSetup (0, 2, 1.0f, false).rho, true, 0, 2.2f, 0.004f);
    EXPECT_NEAR (acid.k, 4.60f, 0.005f);
    EXPECT_FLOAT_EQ (acid.comp, 1.0f);
    // A one-pole coefficient is g / (1 + g): 0.1 / 1.1 = 0.0909 for G[1], and with g doubled 0.2 /
    // 1.2 = 0.1667 here.
    EXPECT_NEAR (acid.G[0], 0.2f / 1.2f, 1e-6f);   // first pole an octave up
    EXPECT_NEAR (acid.G[1], 0.1f / 1.1f, 1e-6f);

    const auto clean1 = makeFilterSetup (2, 0, 1.0f, false);
    EXPECT_FLOAT_EQ (clean1.cleanK, 0.06f);
    EXPECT_NEAR (clean1.outputGain, 4.34f, 0.005f);
    EXPECT_FLOAT_EQ (makeFilterSetup (1, 3, 1.0f, false).vintageK1, 1.0f / 19.2f); // Q 9.6

    // The low root stays a low-pass: HIGH and BAND become LP 12 with LP 12's gain.
    for (int character = 0; character < 4; ++character)
        for (int type : { 2, 3 })
        {
            const auto low = makeFilterSetup (type, character, 0.5f, true);
            EXPECT_EQ (low.type, 1);
            EXPECT_FLOAT_EQ (low.outputGain, character == 2 ? 2.2f : 1.0f);
        }
}

namespace
{
// RMS of the second half of a sine through one filter at a cutoff of 1 kHz, 48 kHz.
template <int Character, int Type>
float response (float hz)
{
    const float g = std::tan ((float) M_PI * 1000.0f / 48000.0f);
    const auto setup = makeFilterSetup (Type, Character, 0.3f, false);
    const auto ladder = LadderFilter::make (g, setup.rho, Character == 2, Type, setup.outputGain, 0.004f);
    const auto vintage = VintageFilter::make (g, setup.vintageK1, setup.vintageK2, setup.outputGain);
    const auto clean = CleanFilter::make (g, setup.cleanK, setup.outputGain);
    float ls[4] {}, z = 0.0f, s2[2][2] {};
    double sum = 0.0;
    const int n = 9600;
    for (int i = 0; i < n; ++i)
    {
        // The phase is worked out from i in double each time and wrapped below 1, so no rounding
        // error builds up over the run.
        const float x = 0.1f * mlx::sineLookup (mlx::sineTable().data(), (float) std::fmod (i * hz / 48000.0, 1.0));
        float y;
        if constexpr (Character == 0) y = CleanFilter::process<Type> (clean, x, s2);
        else if constexpr (Character == 3) y = VintageFilter::process<Type> (vintage, x, s2);
        else y = LadderFilter::process<Character == 2, Type> (ladder, x, ls, z);
        // Skips the start-up transient. The 4800 samples left are 0.1 s, so 100 Hz gives 10 whole
        // cycles and 8000 Hz gives 800, and no partial cycle skews the RMS.
        if (i >= n / 2)
            sum += (double) y * y;
    }
    // A sine of amplitude 0.1 has an RMS of 0.1 / sqrt (2) = 0.0707, so a result of 1.0 means
    // unity gain.
    return (float) std::sqrt (sum / (n / 2)) / 0.0707f;
}

using Response = float (*) (float);

template <int Character>
Response responseOf (int type)
{
    // Template arguments are fixed at compile time, so a runtime type picks its instance from this
    // table. It must be 0 to 3, as the index is not checked.
    static const Response table[4] { response<Character, 0>, response<Character, 1>, response<Character, 2>,
                                     response<Character, 3> };
    return table[type];
}
} // namespace

TEST (SynthFilter, EveryCharacterShapesEveryType)
{
    const char* names[] { "CLEAN", "LADDER", "ACID", "VINTAGE" };
    Response (*const tables[]) (int) { responseOf<0>, responseOf<1>, responseOf<2>, responseOf<3> };
    for (int c = 0; c < 4; ++c)
    {
        SCOPED_TRACE (names[c]);
        const auto lp24 = tables[c](0), lp12 = tables[c](1), band = tables[c](2), high = tables[c](3);
        EXPECT_GT (lp24 (100.0f), 10.0f * lp24 (8000.0f));
        EXPECT_GT (lp12 (100.0f), 5.0f * lp12 (8000.0f));
        EXPECT_LT (lp24 (8000.0f), lp12 (8000.0f)); // four poles fall faster than two
        EXPECT_GT (high (8000.0f), 5.0f * high (100.0f));
        EXPECT_GT (band (1000.0f), 2.0f * band (100.0f));
        EXPECT_GT (band (1000.0f), 2.0f * band (10000.0f));
        EXPECT_NEAR (lp24 (100.0f), 1.0f, 0.5f); // passband near unity
    }
}
