#include "engine/TapeEcho.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace
{
using Settings = mlx::fx::TapeEcho::Settings;

// Feeds a short note (10 ms of 440 Hz) into both send channels and returns the
// echo's left output over `seconds`.
std::vector<float> renderNote (const Settings& s, double bpm, double seconds, double sr = 48000.0)
{
    mlx::fx::TapeEcho echo;
    echo.prepare (sr);
    const int total = (int) (seconds * sr);
    std::vector<float> l ((size_t) total, 0.0f), r ((size_t) total, 0.0f);
    for (int i = 0; i < (int) (0.01 * sr); ++i)
        l[(size_t) i] = r[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sr);
    for (int i = 0; i < total; i += 512)
        echo.process (l.data() + i, r.data() + i, std::min (512, total - i), s, bpm);
    return l;
}

// First sample at or after `from` whose magnitude passes a tenth of the loudest one in the range.
int onsetAfter (const std::vector<float>& x, int from, int to)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max (peak, std::abs (x[(size_t) i]));
    for (int i = from; i < to; ++i)
        if (std::abs (x[(size_t) i]) > 0.1f * peak)
            return i;
    return -1;
}
} // namespace

TEST (FxTapeEcho, RepeatsAfterOneBeatAndAtTheCap)
{
    struct Case
    {
        float time, heads, wow;
        double bpm, seconds;
        int expected;
    };
    const Case cases[] {
        { 5.0f, 0.0f, 35.0f, 120.0, 0.8, 24000 }, // "1/4" at 120 BPM, head 1, default wow
        { 7.0f, 0.0f, 0.0f, 20.0, 3.0, 120000 },  // "1/2" at 20 BPM is 6 s, held at 2.5 s
        { 5.0f, 1.0f, 0.0f, 120.0, 1.3, 48000 },  // head "2" alone plays at twice the time
        { 7.0f, 2.0f, 0.0f, 20.0, 7.8, 360000 },  // head 3 at the cap reads 7.5 s back
    };
    for (const auto& c : cases)
    {
        Settings s;
        s.send = 100.0f;
        s.time = c.time;
        s.heads = c.heads;
        s.wow = c.wow;
        s.feedback = 0.0f;
        const auto out = renderNote (s, c.bpm, c.seconds);
        const int onset = onsetAfter (out, 0, (int) out.size());
        EXPECT_NEAR (onset, c.expected, 100) << "time " << c.time << " heads " << c.heads;
    }
}

TEST (FxTapeEcho, FeedbackAboveUnityStaysBoundedAndSendZeroRingsOut)
{
    Settings s;
    s.send = 100.0f;
    s.time = 0.0f; // "1/16": many passes through the loop
    s.heads = 6.0f;
    s.feedback = 110.0f;
    s.wow = 100.0f;
    s.width = 100.0f;
    s.tone = 100.0f;

    mlx::fx::TapeEcho echo;
    echo.prepare (48000.0);
    juce::Random rnd (4);
    std::vector<float> l (512), r (512);
    float peak = 0.0f;
    float ringing = 0.0f;
    for (int block = 0; block < 940; ++block) // ~10 s
    {
        for (size_t i = 0; i < 512; ++i)
            l[i] = r[i] = block < 20 ? rnd.nextFloat() * 4.0f - 2.0f : 0.0f;
        // After the burst the send is closed: the tape keeps ringing.
        Settings now = s;
        if (block >= 20)
            now.send = 0.0f;
        echo.process (l.data(), r.data(), 512, now, 120.0);
        for (size_t i = 0; i < 512; ++i)
        {
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]));
            peak = std::max ({ peak, std::abs (l[i]), std::abs (r[i]) });
            if (block > 100 && block < 200) // one to two seconds after the send closed
                ringing = std::max (ringing, std::abs (l[i]));
        }
    }
    // Taps stay within the saturated write range times the output gains.
    EXPECT_LT (peak, 3.0f);
    EXPECT_GT (ringing, 0.01f); // still ringing with the send at 0
}

TEST (FxTapeEcho, WithoutWowAndWidthTheDelayIsExactAndTheSidesMatch)
{
    Settings s;
    s.send = 100.0f;
    s.time = 5.0f;
    s.feedback = 0.0f;
    s.wow = 0.0f;
    s.width = 0.0f;
    s.tone = 100.0f;
    mlx::fx::TapeEcho echo;
    echo.prepare (48000.0);
    std::vector<float> l (30000, 0.0f), r (30000, 0.0f);
    l[0] = r[0] = 1.0f;
    for (int i = 0; i < 30000; i += 512)
        echo.process (l.data() + i, r.data() + i, std::min (512, 30000 - i), s, 120.0);
    // An impulse written at sample 0 is read 24000 samples behind the newest slot.
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (l[(size_t) i], 0.0f) << i;
    EXPECT_NE (l[24001], 0.0f);
    // Width 0 centres every head: both sides carry the same taps.
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (l[i], r[i], 1e-6f * (1.0f + std::abs (l[i]))) << i;
}

TEST (FxTapeEcho, TapeIsSizedFromTheRate)
{
    mlx::fx::TapeEcho echo;
    const std::pair<double, int> sizes[] { { 44100.0, 524288 }, { 48000.0, 524288 }, { 96000.0, 1048576 } };
    for (auto [sr, size] : sizes)
    {
        echo.prepare (sr);
        EXPECT_EQ (echo.tapeSize(), size) << sr;
    }
}

TEST (FxTapeEcho, SpaceSendTakesTheEchoShare)
{
    std::vector<float> sl { 1.0f, 2.0f }, sr { -1.0f, 0.5f }, el { 4.0f, 0.0f }, er { 0.0f, -2.0f };
    mlx::fx::feedSpaceSend (sl.data(), sr.data(), el.data(), er.data(), 2, 50.0f, 25.0f);
    EXPECT_FLOAT_EQ (sl[0], 1.5f);
    EXPECT_FLOAT_EQ (sl[1], 1.0f);
    EXPECT_FLOAT_EQ (sr[0], -0.5f);
    EXPECT_FLOAT_EQ (sr[1], -0.25f);
}
