/*
 * Tests the reverb by behaviour, not by recorded output: silence, mode changes, decay time, early
 * taps, pre-delay and the mapping from parameters to settings. The audio tests share one helper
 * that builds the whole input first and then processes it in place in 512-sample chunks. The level
 * and step measurements then compare stretches of one render with each other, so they need no
 * absolute reference.
 */
#include "engine/SpaceReverb.h"
#include "engine/SpaceVoicing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Settings = twk::space::SpaceReverb::Settings;
constexpr double rate = 48000.0;

struct Render
{
    std::vector<float> left, right;
};

// Runs the reverb over `seconds` in 512-sample chunks; input(i) gives the send
// sample for both sides, settingsAt(i) the settings of the chunk starting at i.
template <typename Input, typename SettingsAt>
Render render (twk::space::SpaceReverb& reverb, double seconds, Input input, SettingsAt settingsAt)
{
    const int total = (int) (seconds * rate);
    Render r { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    // input is called once per sample in rising order and before any processing, so a callback may
    // keep state, such as a noise generator or a filter.
    for (int i = 0; i < total; ++i)
        r.left[(size_t) i] = r.right[(size_t) i] = input (i);
    // Settings can change only at multiples of 512, since settingsAt sees just the start of each
    // chunk.
    for (int i = 0; i < total; i += 512)
        reverb.process (r.left.data() + i, r.right.data() + i, std::min (512, total - i), settingsAt (i));
    return r;
}

// An empty range gives 0, because the divisor is held at 1 or more.
double rms (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / std::max (1, to - from));
}

// The step into the first sample of the range counts as well, so a jump exactly at from is found.
// Sample 0 has no predecessor and is skipped.
float maxStep (const std::vector<float>& x, int from, int to)
{
    float step = 0.0f;
    for (int i = std::max (1, from); i < to; ++i)
        step = std::max (step, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return step;
}
} // namespace

TEST (FxSpaceReverb, SilenceStaysBitExactSilenceInEveryMode)
{
    for (int mode = 0; mode < 6; ++mode)
        for (int vintage : { 0, 3 })
        {
            twk::space::SpaceReverb reverb;
            reverb.prepare (rate);
            Settings s;
            s.mode = mode;
            s.vintage = vintage;
            const auto out = render (reverb, 0.5, [] (int) { return 0.0f; }, [&] (int) { return s; });
            for (size_t i = 0; i < out.left.size(); ++i)
                ASSERT_TRUE (out.left[i] == 0.0f && out.right[i] == 0.0f) << "mode " << mode << " sample " << i;
        }
}

TEST (FxSpaceReverb, ModeChangeWhileRingingFadesWithoutAClick)
{
    twk::space::SpaceReverb reverb;
    reverb.prepare (rate);
    Settings hall;
    hall.mode = 1;
    hall.decay = 10.0f;
    Settings plate = hall;
    plate.mode = 0;
    // 94 chunks of 512 samples.
    const int change = 48128; // a chunk boundary, one second in
    juce::Random noise (11);
    const auto out = render (
        reverb, 1.6, [&] (int i) { return i < 24000 ? noise.nextFloat() - 0.5f : 0.0f; },
        [&] (int i) { return i < change ? hall : plate; });

    EXPECT_EQ (reverb.currentMode(), 0);
    // The noise stopped at sample 24000, so these 0.2 s hold only the tail. Its steepest step is
    // the yardstick: a click at the mode change would exceed it.
    const float ringingSlope = maxStep (out.left, change - 9600, change);
    const float ringingLevel = (float) rms (out.left, change - 9600, change);
    ASSERT_GT (ringingLevel, 0.01f); // it really rings when the mode changes
    EXPECT_LE (maxStep (out.left, change, change + 24000), ringingSlope);
    EXPECT_LE (maxStep (out.right, change, change + 24000), maxStep (out.right, change - 9600, change));
    // The old tail is gone after the restart: the network was cleared on silence.
    EXPECT_LT (rms (out.left, change + 14400, change + 24000), 0.002 * ringingLevel);
}

TEST (FxSpaceReverb, LowFrequencyDecayFollowsTheDecayTime)
{
    // HALL: T60 at low frequencies is 1.15 x "space_decay".
    twk::space::SpaceReverb reverb;
    reverb.prepare (rate);
    Settings s;
    s.mode = 1;
    s.decay = 2.0f;
    s.tone = 1.0f;
    s.mod = 0.0f;
    const double t60 = 1.15 * 2.0;
    juce::Random noise (3);
    float lp = 0.0f;
    const auto out = render (
        reverb, 3.0, [&] (int i) {
            // Low-passed noise (300 Hz), so the low-frequency decay dominates.
            const float x = i < 9600 ? noise.nextFloat() - 0.5f : 0.0f;
            // A one-pole low-pass: 0.04 x 48000 / (2 pi) is about 306 Hz.
            lp += (x - lp) * 0.04f;
            return lp;
        },
        [&] (int) { return s; });
    // The noise ends at 0.2 s, so the first window at 0.4 s sees a free decay.
    const int a = (int) (0.4 * rate);
    // The second window lies one T60 later, at 2.7 s, so an ideal decay drops 60 dB between them.
    // It ends at 2.8 s, inside the 3 s render.
    const int b = (int) ((0.4 + t60) * rate);
    const double dropDb = 20.0 * std::log10 (rms (out.left, a, a + 4800) / rms (out.left, b, b + 4800));
    EXPECT_GT (dropDb, 50.0);
    EXPECT_LT (dropDb, 72.0);
}

// b passes through another mode before it reaches HALL, while a starts there directly. Equal taps
// show that the pattern depends on the mode and not on what ran before.
TEST (FxSpaceReverb, EarlyTapsAreFixedPerModeAndLieInTheModesRange)
{
    twk::space::SpaceReverb a, b;
    a.prepare (rate);
    b.prepare (rate);
    Settings hall;
    hall.mode = 1;
    a.startMode (hall);
    Settings cloud = hall;
    cloud.mode = 2;
    b.startMode (cloud);
    b.startMode (hall);
    EXPECT_EQ (a.earlyTimesLeft(), b.earlyTimesLeft());
    EXPECT_EQ (a.earlyTimesRight(), b.earlyTimesRight());
    EXPECT_EQ (a.earlyGainsLeft(), b.earlyGainsLeft());
    EXPECT_EQ (a.earlyGainsRight(), b.earlyGainsRight());
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_GE (a.earlyTimesLeft()[(size_t) i], 7.0f);
        EXPECT_LE (a.earlyTimesLeft()[(size_t) i], 80.0f);
        // The right side may stretch the 73 ms span by up to 7 percent, to about 85.1 ms.
        EXPECT_LE (a.earlyTimesRight()[(size_t) i], 7.0f + 73.0f * 1.07f + 1e-4f);
        // Signs alternate on the left, but change in pairs on the right, where taps 2, 3, 6 and 7
        // are among the negative ones.
        EXPECT_EQ (a.earlyGainsLeft()[(size_t) i] < 0.0f, (i & 1) != 0);
        EXPECT_EQ (a.earlyGainsRight()[(size_t) i] < 0.0f, (i & 2) != 0);
    }
}

TEST (FxSpaceReverb, PreDelayHoldsBackTheWholeResponse)
{
    twk::space::SpaceReverb reverb;
    reverb.prepare (rate);
    Settings s;
    s.mode = 0;
    s.predelayMs = 100.0f;
    const auto out = render (reverb, 0.3, [] (int i) { return i == 0 ? 1.0f : 0.0f; }, [&] (int) { return s; });
    // Stays -1 if the output is silent throughout, which fails the lower bound below.
    int first = -1;
    for (size_t i = 0; i < out.left.size() && first < 0; ++i)
        if (out.left[i] != 0.0f || out.right[i] != 0.0f)
            first = (int) i;
    // 100 ms is 4800 samples, with two samples of tolerance. The upper bound allows 30 ms more for
    // the first reflection to arrive.
    EXPECT_GE (first, 4800 - 2);
    EXPECT_LT (first, 4800 + 48 * 30);
}

TEST (FxSpaceReverb, SettingsFromTheSnapshotAreRoundedAndClamped)
{
    auto p = mlx::defaultValues();
    // Rounding halves away from zero would give 5 instead. The bare indices tie this test to the
    // order of the parameters.
    p[39] = 4.5f;  // halves to even: SHIMMER
    p[40] = 0.3f;
    // A percentage in the snapshot becomes a fraction in the settings: 100 turns into 1.0.
    p[41] = 100.0f;
    p[43] = 0.0f;
    p[54] = 3.0f;
    const auto s = twk::space::SpaceReverb::settingsFrom (p);
    EXPECT_EQ (s.mode, 4);
    EXPECT_FLOAT_EQ (s.decay, 0.3f);
    EXPECT_FLOAT_EQ (s.size, 1.0f);
    EXPECT_FLOAT_EQ (s.tone, 0.0f);
    EXPECT_EQ (s.vintage, 3);
}
