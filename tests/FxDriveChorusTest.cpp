#include "engine/Chorus.h"
#include "engine/Drive.h"
#include "engine/FxShape.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (int n, unsigned seed = 1) : left ((size_t) n), right ((size_t) n)
    {
        juce::Random r ((juce::int64) seed);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = r.nextFloat() * 1.6f - 0.8f;
            right[(size_t) i] = r.nextFloat() * 1.6f - 0.8f;
        }
    }
};

// Runs an effect over a signal in chunks of 512, as the processor would.
template <typename Fx>
void runChunks (Fx& fx, Stereo& s, int from, int to, float param)
{
    for (int i = from; i < to; i += 512)
    {
        const int n = std::min (512, to - i);
        fx.process (s.left.data() + i, s.right.data() + i, n, param);
    }
}
} // namespace

TEST (FxShape, IsOddUnitSlopeAndReachesOneAtThree)
{
    using mlx::fx::shape;
    EXPECT_EQ (shape (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (shape (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (shape (-3.0f), -1.0f);
    EXPECT_FLOAT_EQ (shape (50.0f), 1.0f);
    EXPECT_FLOAT_EQ (shape (-0.7f), -shape (0.7f));
    EXPECT_NEAR (shape (1e-3f) / 1e-3f, 1.0f, 1e-5f);
}

TEST (FxDrive, OffPassesBitExactAndRunsBackToBypassAfterUse)
{
    mlx::fx::Drive drive;
    drive.prepare (rate);
    Stereo s ((int) rate), dry ((int) rate);
    runChunks (drive, s, 0, (int) rate, 0.0f);
    EXPECT_EQ (s.left, dry.left);
    EXPECT_EQ (s.right, dry.right);

    // Full drive, then off: the amount glides down (20 ms) and bypass takes over.
    Stereo t (2 * (int) rate, 3), ref (2 * (int) rate, 3);
    runChunks (drive, t, 0, 24000, 100.0f);
    EXPECT_GT (drive.currentAmount(), 0.99f);
    runChunks (drive, t, 24000, 2 * (int) rate, 0.0f);
    EXPECT_EQ (drive.currentAmount(), 0.0f);
    const size_t tail = (size_t) (2 * rate) - 4800;
    for (size_t i = tail; i < t.left.size(); ++i)
        ASSERT_EQ (t.left[i], ref.left[i]) << i;
}

TEST (FxDrive, AmountGlidesInOverTwentyMilliseconds)
{
    mlx::fx::Drive drive;
    drive.prepare (rate);
    std::vector<float> l (960, 0.0f), r (960, 0.0f);
    drive.process (l.data(), r.data(), 1, 100.0f);
    EXPECT_LT (drive.currentAmount(), 0.002f); // one step of a 20 ms glide
    drive.process (l.data(), r.data(), 959, 100.0f); // 20 ms in all
    EXPECT_NEAR (drive.currentAmount(), 1.0f - std::exp (-1.0f), 0.01f);
}

TEST (FxDrive, FullDriveCompressesAndBlocksDc)
{
    mlx::fx::Drive drive;
    drive.prepare (rate);
    // Settle the amount on silence: silence stays exactly zero.
    std::vector<float> l (48000, 0.0f), r (48000, 0.0f);
    drive.process (l.data(), r.data(), 48000, 100.0f);
    for (float v : l)
        ASSERT_EQ (v, 0.0f);
    ASSERT_NEAR (drive.currentAmount(), 1.0f, 1e-4f); // the glide stalls within float resolution

    // A step of 1 at full drive: (1 - shape(0.12)) / 2.2 / 1.55, less the DC blocker's first step.
    std::vector<float> sl (96000, 1.0f), sr (96000, 1.0f);
    drive.process (sl.data(), sr.data(), 96000, 100.0f);
    const float aDc = std::exp (-2.0f * juce::MathConstants<float>::pi * 8.0f / 48000.0f);
    const float expected = (1.0f - mlx::fx::shape (0.12f)) / 2.2f / 1.55f * aDc;
    EXPECT_NEAR (sl[0], expected, 1e-4f);
    EXPECT_NEAR (sl[0], 0.258f, 0.002f);
    // The constant settles to zero (8 Hz high-pass).
    EXPECT_LT (std::abs (sl.back()), 1e-5f);
    EXPECT_LT (std::abs (sr.back()), 1e-5f);
}

// The drive sample by sample, straight from its definition.
struct ReferenceDrive
{
    float amount = 0.0f, dcLeft = 0.0f, dcRight = 0.0f;

    void process (float* left, float* right, int n, float param)
    {
        using mlx::fx::shape;
        const float d = juce::jlimit (0.0f, 1.0f, param * 0.01f);
        const float aSmooth = std::exp (-1.0f / (0.02f * (float) rate));
        const float aDc = std::exp (-juce::MathConstants<float>::twoPi * 8.0f / (float) rate);
        if (d < 0.0001f && amount < 0.0001f)
        {
            amount = 0.0f;
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            amount += (d - amount) * (1.0f - aSmooth);
            const float a = amount, gain = 1.0f + 5.0f * a * a, bias = 0.12f * a;
            const float norm = juce::jmin (2.2f, gain), comp = 1.0f / (1.0f + 0.55f * a);
            for (auto [x, dc] : { std::pair<float*, float*> { left + i, &dcLeft }, { right + i, &dcRight } })
            {
                const float y = (shape (*x * gain + bias) - shape (bias)) / norm;
                const float m = *x + (y - *x) * a;
                *dc += (m - *dc) * (1.0f - aDc);
                *x = (m - *dc) * comp;
            }
        }
    }
};

TEST (FxDrive, MatchesItsSampleBySampleDefinitionWhileGlidingAndSettled)
{
    mlx::fx::Drive drive;
    drive.prepare (rate);
    ReferenceDrive reference;
    Stereo s (4 * (int) rate, 5), r (4 * (int) rate, 5);
    juce::Random sizes (3);
    const float params[] { 35.0f, 100.0f, 60.0f };
    for (int i = 0, chunk = 0; i < (int) s.left.size(); ++chunk)
    {
        const int n = std::min (1 + sizes.nextInt (700), (int) s.left.size() - i);
        const float param = params[(i / 48000) % 3]; // a new setting each second: glides, then settles
        drive.process (s.left.data() + i, s.right.data() + i, n, param);
        reference.process (r.left.data() + i, r.right.data() + i, n, param);
        i += n;
    }
    ASSERT_EQ (drive.currentAmount(), reference.amount);
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        ASSERT_EQ (s.left[i], r.left[i]) << i;
        ASSERT_EQ (s.right[i], r.right[i]) << i;
    }
}

TEST (FxChorus, OffPassesBitExact)
{
    mlx::fx::Chorus chorus;
    chorus.prepare (rate);
    Stereo s (24000), dry (24000);
    runChunks (chorus, s, 0, 24000, 0.0f);
    EXPECT_EQ (s.left, dry.left);
    EXPECT_EQ (s.right, dry.right);
}

TEST (FxChorus, OffAfterModeTwoFadesOutThenPassesBitExact)
{
    mlx::fx::Chorus chorus;
    chorus.prepare (rate);
    Stereo s (48000, 5), dry (48000, 5);
    runChunks (chorus, s, 0, 9600, 2.0f);
    runChunks (chorus, s, 9600, 48000, 0.0f);

    // Still wet right after the switch, a glide rather than a jump...
    EXPECT_NE (s.left[9600], dry.left[9600]);
    // ...and bit-exact dry once the mix has gone (30 ms glide, well within 500 ms).
    for (size_t i = 9600 + 24000; i < s.left.size(); ++i)
    {
        ASSERT_EQ (s.left[i], dry.left[i]) << i;
        ASSERT_EQ (s.right[i], dry.right[i]) << i;
    }
}

TEST (FxChorus, FirstChunkStartsAtFullMixAndSwitchingOnGlides)
{
    // An impulse read back through the line: with full mix at once the wet copy
    // appears around the centre delay in the very first chunk.
    mlx::fx::Chorus chorus;
    chorus.prepare (rate);
    std::vector<float> l (512, 0.0f), r (512, 0.0f);
    l[0] = r[0] = 1.0f;
    chorus.process (l.data(), r.data(), 512, 3.0f);
    EXPECT_NEAR (l[0], 1.0f / 1.45f, 1e-6f);
    float wetPeak = 0.0f;
    int wetAt = 0;
    for (int i = 1; i < 512; ++i)
        if (std::abs (l[(size_t) i]) > wetPeak)
            wetPeak = std::abs (l[(size_t) i]), wetAt = i;
    EXPECT_NEAR (wetAt, 3.3 * 48.0, 20.0); // 3.3 ms +- depth and tone smear
    EXPECT_GT (wetPeak, 0.05f);

    // Switching on from the bypass glides the mix up from 0.
    mlx::fx::Chorus fresh;
    fresh.prepare (rate);
    Stereo a (4800, 9), dry (4800, 9);
    runChunks (fresh, a, 0, 2400, 0.0f);
    runChunks (fresh, a, 2400, 4800, 1.0f);
    EXPECT_NEAR (a.left[2400], dry.left[2400], 0.01f);
    float late = 0.0f;
    for (size_t i = 4000; i < 4800; ++i)
        late = std::max (late, std::abs (a.left[i] - dry.left[i]));
    EXPECT_GT (late, 0.1f);
}

TEST (FxChorus, RightLineSweepsAgainstTheLeft)
{
    // Same input both sides: at full mix the sides differ because the delays move apart.
    mlx::fx::Chorus chorus;
    chorus.prepare (rate);
    std::vector<float> l (48000), r (48000);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / rate);
    chorus.process (l.data(), r.data(), 48000, 1.0f);
    double diff = 0.0;
    for (size_t i = 4800; i < l.size(); ++i)
        diff = std::max (diff, (double) std::abs (l[i] - r[i]));
    EXPECT_GT (diff, 0.1);
}

namespace
{
// Noise bursts with silences long enough for the effects to come to rest.
Stereo burstsAndSilences (int n, const std::vector<std::pair<int, int>>& sounding, unsigned seed)
{
    Stereo s (n, seed);
    for (int i = 0; i < n; ++i)
    {
        bool on = false;
        for (const auto& [from, to] : sounding)
            on = on || (i >= from && i < to);
        if (! on)
            s.left[(size_t) i] = s.right[(size_t) i] = (i % 3 == 0) ? -0.0f : 0.0f;
    }
    return s;
}
} // namespace

// Silence after sound: the DC blockers decay until flushed denormals stop them (as the
// processor runs), and the drive keeps giving what its definition gives, while the
// amount glides on in silence and in sound.
TEST (FxDrive, MatchesItsDefinitionThroughSilenceAndSettingMoves)
{
    const juce::ScopedNoDenormals noDenormals;
    mlx::fx::Drive drive;
    drive.prepare (rate);
    ReferenceDrive reference;
    const int total = 8 * (int) rate;
    auto s = burstsAndSilences (total, { { 0, 24000 }, { 240000, 260000 } }, 11);
    auto r = s;
    juce::Random sizes (17);
    for (int i = 0; i < total;)
    {
        const int n = std::min (1 + sizes.nextInt (700), total - i);
        const float param = i < 150000 ? 70.0f : (i < 300000 ? 25.0f : 90.0f); // moves in silence and in sound
        drive.process (s.left.data() + i, s.right.data() + i, n, param);
        reference.process (r.left.data() + i, r.right.data() + i, n, param);
        i += n;
    }
    ASSERT_EQ (drive.currentAmount(), reference.amount);
    // The blockers did come to rest: the last silence comes out as one constant.
    for (size_t i = s.left.size() - 20000; i < s.left.size(); ++i)
        ASSERT_EQ (s.left[i], s.left.back()) << i;
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        ASSERT_EQ (std::memcmp (&s.left[i], &r.left[i], sizeof (float)), 0) << i;
        ASSERT_EQ (std::memcmp (&s.right[i], &r.right[i], sizeof (float)), 0) << i;
    }
}

namespace
{
// The chorus sample by sample, straight from its definition.
struct ReferenceChorus
{
    std::vector<float> lineL, lineR;
    int mask = 0, writeL = 0, writeR = 0;
    float phase = 0.0f;
    float current[4] { -1.0f, 0.0f, 0.0f, 0.0f };
    float tone[4] {};

    ReferenceChorus()
    {
        const int size = mlx::fx::lineSize (0.03, rate, 16);
        lineL.assign ((size_t) size, 0.0f);
        lineR.assign ((size_t) size, 0.0f);
        mask = size - 1;
    }

    float read (const std::vector<float>& line, int write, float d) const
    {
        const int i = (int) d;
        const float f = d - (float) i;
        const int newest = write - 1;
        const auto at = [&] (int k) { return line[(size_t) ((newest - i + k) & mask)]; };
        return mlx::fx::catmullRom (at (1), at (0), at (-1), at (-2), f);
    }

    void process (float* left, float* right, int n, float param)
    {
        using namespace mlx::fx;
        const int c = juce::roundToInt (param);
        const auto& row = chorusModes()[(size_t) (c >= 1 && c <= 3 ? c : 0)];
        const float target[4] { row.delayMs, row.depthMs, row.rateHz, row.mix };
        if (current[0] < 0.0f)
            std::copy (target, target + 4, current);
        if (target[3] == 0.0f && current[3] < 0.0001f)
        {
            current[3] = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                lineL[(size_t) writeL] = left[i];
                writeL = (writeL + 1) & mask;
                lineR[(size_t) writeR] = right[i];
                writeR = (writeR + 1) & mask;
            }
            return;
        }
        const float sr = (float) rate, k = sr / 1000.0f;
        const float aTone = std::exp (-juce::MathConstants<float>::twoPi * 7500.0f / sr);
        const float aSet = std::exp (-1.0f / (0.03f * sr));
        const float most = (float) (mask - 6);
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < 4; ++j)
                current[j] += (target[j] - current[j]) * (1.0f - aSet);
            phase += current[2] / sr;
            if (phase >= 1.0f)
                phase -= 1.0f;
            const float tri = 1.0f - 4.0f * std::abs (phase - 0.5f);
            const float dL = juce::jlimit (1.0f, most, (current[0] + tri * current[1]) * k);
            const float dR = juce::jlimit (1.0f, most, (current[0] - tri * current[1]) * k);
            const float xL = left[i], xR = right[i];
            lineL[(size_t) writeL] = xL;
            writeL = (writeL + 1) & mask;
            lineR[(size_t) writeR] = xR;
            writeR = (writeR + 1) & mask;
            const float wet[2] { read (lineL, writeL, dL), read (lineR, writeR, dR) };
            const float dry[2] { xL, xR };
            float out[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                float& s1 = tone[2 * ch];
                float& s2 = tone[2 * ch + 1];
                s1 = s1 + (wet[ch] - s1) * (1.0f - aTone);
                s2 = s2 + (s1 - s2) * (1.0f - aTone);
                const float mix = current[3];
                out[ch] = (dry[ch] + mix * (shape (1.3f * s2) / 1.3f)) / (1.0f + 0.45f * mix);
            }
            left[i] = out[0];
            right[i] = out[1];
        }
    }
};
} // namespace

// Every mode, switching while sounding and while silent, the bypass, chunks from one
// sample up, and silences long enough for the chorus to rest (denormals flushed, as the
// processor runs, so the tone poles stop just above zero): bit for bit its definition.
TEST (FxChorus, MatchesItsSampleBySampleDefinitionThroughModesSilenceAndRest)
{
    const juce::ScopedNoDenormals noDenormals;
    mlx::fx::Chorus chorus;
    chorus.prepare (rate);
    ReferenceChorus reference;
    const int total = 6 * (int) rate;
    auto s = burstsAndSilences (total, { { 0, 30000 }, { 100000, 130000 }, { 200000, 215000 }, { 250000, 251000 } }, 23);
    auto r = s;
    const float modes[] { 3.0f, 1.0f, 2.0f, 0.0f, 2.0f, 3.0f };
    juce::Random sizes (29);
    int rested = 0;
    for (int i = 0; i < total;)
    {
        const int n = std::min (1 + sizes.nextInt (900), total - i);
        const float mode = modes[(i / 45000) % 6];
        chorus.process (s.left.data() + i, s.right.data() + i, n, mode);
        reference.process (r.left.data() + i, r.right.data() + i, n, mode);
        rested += chorus.lastChunkRested() ? 1 : 0;
        i += n;
    }
    EXPECT_GT (rested, 20); // the shortcut was taken
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        ASSERT_EQ (std::memcmp (&s.left[i], &r.left[i], sizeof (float)), 0) << i;
        ASSERT_EQ (std::memcmp (&s.right[i], &r.right[i], sizeof (float)), 0) << i;
    }
}
