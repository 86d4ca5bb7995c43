/*
 * Checks the output stage: the soft clipper on its own, then renderOutput with volume, pump and
 * mono folding. Most tests fill a six-channel buffer with seeded noise, render it through one
 * helper and compare two renders or check the samples against the expected gain. The pump test
 * calls renderOutput directly, because it needs a constant input and a chosen beat position. The
 * exact comparisons rely on equal seeds giving equal noise.
 */
#include "engine/OutputStage.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace
{
// The seed fixes the noise, so a test can render the same input under different settings. Each
// channel stays within plus or minus level, and three channels add up on a side, so a level of
// 0.05 can reach 0.15 at most.
struct Scratch
{
    juce::AudioBuffer<float> buffer { 6, 4800 };

    explicit Scratch (float level, unsigned seed = 2)
    {
        juce::Random r ((juce::int64) seed);
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, level * (r.nextFloat() * 2.0f - 1.0f));
    }

    int size() const { return buffer.getNumSamples(); }
};

struct Output
{
    std::vector<float> left, right;
    float peak = 0.0f;
};

// Pump and volume gain start afresh on each call, so no state passes from one render to the next.
// With stereo false the right pointer is null and o.right keeps its zeros.
Output run (const Scratch& s, const mlx::fx::OutputSettings& settings, bool stereo, float volumeGain,
            mlx::fx::ChunkTime time = { 0.25, 120.0 / 60.0 / 48000.0 })
{
    Output o { std::vector<float> ((size_t) s.size()), std::vector<float> ((size_t) s.size()) };
    float pumpGain = 1.0f;
    o.peak = mlx::fx::renderOutput (s.buffer.getArrayOfReadPointers(), o.left.data(), stereo ? o.right.data() : nullptr,
                                    s.size(), settings, time, 48000.0, pumpGain, volumeGain);
    return o;
}
} // namespace

TEST (FxOutputStage, SoftClipIsTransparentBelowTheKneeAndBoundedAbove)
{
    using mlx::fx::softClip;
    EXPECT_EQ (softClip (0.85f), 0.85f);
    EXPECT_EQ (softClip (-0.3f), -0.3f);
    // Above the knee the excess is squeezed into the remaining 0.15: an input of 2.0 is 1.15 over,
    // and tanh (7.67) is so close to 1 that the result sits just under 1.
    EXPECT_NEAR (softClip (2.0f), 0.85f + 0.15f * std::tanh (1.15f / 0.15f), 1e-6f);
    EXPECT_LE (softClip (2.0f), 1.0f);
    EXPECT_GT (softClip (2.0f), 0.9999f);
    EXPECT_LE (softClip (1e30f), 1.0f);
    EXPECT_GE (softClip (-1e30f), -1.0f);
    EXPECT_NEAR ((softClip (0.85f + 1e-3f) - 0.85f) / 1e-3f, 1.0f, 1e-2f); // slope 1 at the knee
}

TEST (FxOutputStage, VolumeMinusSixDbScalesBelowTheKnee)
{
    const Scratch s (0.05f);
    mlx::fx::OutputSettings zero, minusSix;
    minusSix.volumeDb = -6.0f;
    const auto a = run (s, zero, true, mlx::fx::volumeGainFor (0.0f));
    const auto b = run (s, minusSix, true, mlx::fx::volumeGainFor (-6.0f));
    for (size_t i = 0; i < a.left.size(); i += 97)
    {
        // Samples near zero are skipped, as a ratio with a tiny divisor would say little about the
        // gain.
        if (std::abs (a.left[i]) > 0.01f)
        {
            ASSERT_NEAR (b.left[i] / a.left[i], 0.50119f, 1e-5f) << i;
        }
    }
    EXPECT_NEAR (mlx::fx::volumeGainFor (-36.0f), 0.0158f, 1e-4f);
    EXPECT_NEAR (mlx::fx::volumeGainFor (12.0f), 3.98f, 0.01f);
}

TEST (FxOutputStage, MonoIsHalfTheSumOfTheClippedSidesAndPeakIsTheLouderSide)
{
    const Scratch s (0.6f, 8); // loud enough to clip some samples
    mlx::fx::OutputSettings settings;
    settings.volumeDb = 6.0f;
    settings.pump = 60.0f;
    const auto stereo = run (s, settings, true, 1.0f);
    const auto mono = run (s, settings, false, 1.0f);
    float peak = 0.0f;
    for (size_t i = 0; i < stereo.left.size(); ++i)
    {
        // Exact equality holds only if the sides are clipped first and then averaged; clipping the
        // sum would differ wherever a side passes the knee.
        ASSERT_EQ (mono.left[i], (stereo.left[i] + stereo.right[i]) * 0.5f) << i;
        peak = std::max ({ peak, std::abs (stereo.left[i]), std::abs (stereo.right[i]) });
        ASSERT_LE (std::abs (stereo.left[i]), 1.0f);
    }
    // The peak is taken before the mono fold: sides of 0.9 and -0.9 cancel to 0 in mono but still
    // report 0.9.
    EXPECT_EQ (stereo.peak, peak);
    EXPECT_EQ (mono.peak, peak);
    // Shows that the noise really passed the knee, so the comparisons above covered clipped
    // samples.
    EXPECT_GT (peak, 0.85f);
}

TEST (FxOutputStage, PumpDipsOnTheBeatAndRecoversWithinSixtyPercentOfTheCycle)
{
    // Dry channel 0 holds a constant 0.5, everything else silent: the output is 0.5 x gain.
    juce::AudioBuffer<float> scratch (6, 48000);
    scratch.clear();
    for (int i = 0; i < 48000; ++i)
        scratch.setSample (0, i, 0.5f);
    std::vector<float> left (48000), right (48000);
    mlx::fx::OutputSettings settings;
    settings.pump = 100.0f;
    settings.pumpRate = 0.0f; // "1/4"
    float pumpGain = 1.0f, volumeGain = 1.0f;
    // At 120 BPM the beats fall at 0, 0.5 s, 1 s; start just before the first one (ppq -0.1).
    const double bps = 120.0 / 60.0 / 48000.0;
    mlx::fx::renderOutput (scratch.getArrayOfReadPointers(), left.data(), right.data(), 48000, settings,
                           { -0.1, bps }, 48000.0, pumpGain, volumeGain);
    // One sample is 1/24000 of a beat, so the 0.1 beats before the downbeat last 2400 samples.
    const int beat = (int) std::lround (0.1 / bps); // 2400 samples in
    float lowest = 1.0f;
    for (int i = beat; i < beat + 480; ++i)
        lowest = std::min (lowest, left[(size_t) i] / 0.5f);
    // The 2 ms glide rounds off the dip to 0.15 a little.
    EXPECT_GE (lowest, 0.15f);
    EXPECT_LT (lowest, 0.22f);
    // A quarter note lasts 24000 samples here and 60 percent of it is 14400; the extra 480 samples
    // (10 ms) let the glide settle.
    EXPECT_NEAR (left[(size_t) beat + 14400 + 480] / 0.5f, 1.0f, 1e-3f); // back at 1 after 0.3 s
    // Before the beat (ppq -0.1 wraps to phase 0.9) the gain is already 1.
    EXPECT_NEAR (left[1000] / 0.5f, 1.0f, 1e-3f);
}

TEST (FxOutputStage, NoPumpMeansUnityGain)
{
    // Three channels of at most 0.1 sum to 0.3, below the 0.85 knee, so the clipper leaves the sum
    // untouched and exact equality can hold.
    const Scratch s (0.1f);
    const auto o = run (s, {}, true, 1.0f);
    const auto& d = s.buffer;
    for (int i = 0; i < s.size(); i += 31)
        ASSERT_EQ (o.left[(size_t) i], d.getSample (0, i) + d.getSample (2, i) + d.getSample (4, i));
}
