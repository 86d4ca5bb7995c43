/*
 * Drives the whole effects chain with seeded bursts of sound followed by silence and checks its
 * output for finite values, full-scale bounds, exact silence, heap use and agreement between
 * kernel copies. The tests start from one set of extreme settings and change what they need.
 * runChain reduces a render to a few flags, while renderWith keeps the samples themselves so that
 * two renders can be compared bit for bit. A chain is prepared with its sample rate and settings
 * before its first block, and carries its state from block to block.
 */
#include "support/AllocationCounter.h"
#include "support/FxChain.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Every effect at its loudest: +12 dB, full drive, 110 % feedback on three heads,
// SHIMMER with EXTREME vintage, full pump.
mlx::ParamValues extremes()
{
    using namespace mlx::fx;
    auto p = mlx::defaultValues();
    p[mlx::pDrive] = 100.0f;
    p[mlx::pChorus] = 3.0f;
    p[mlx::pEchoSend] = 100.0f;
    p[mlx::pEchoTime] = 0.0f;
    p[mlx::pEchoHeads] = 6.0f;
    p[mlx::pEchoFeedback] = 110.0f;
    p[mlx::pEchoTone] = 100.0f;
    p[mlx::pEchoWow] = 100.0f;
    p[mlx::pEchoWidth] = 100.0f;
    p[mlx::pEchoToSpace] = 100.0f;
    p[mlx::pSpaceSend] = 100.0f;
    p[mlx::pSpaceMode] = 4.0f;
    p[mlx::pSpaceDecay] = 30.0f;
    p[mlx::pSpaceSize] = 100.0f;
    p[mlx::pSpacePredelay] = 250.0f;
    p[mlx::pSpaceTone] = 100.0f;
    p[mlx::pSpaceMod] = 100.0f;
    p[mlx::pSpaceVintage] = 3.0f;
    p[mlx::pPump] = 100.0f;
    p[mlx::pVolume] = 12.0f;
    return p;
}

// The flags start true and are only ever and-ed, so one bad sample anywhere in a run clears them
// for good.
struct ChainRun
{
    float peak = 0.0f;
    bool finite = true;
    bool bounded = true;
    bool silent = true;
};

// Feeds bursts for the first third of the run and zeros for the rest, so the tails are checked as
// well as the driven part. The fixed seed makes a failure repeatable.
ChainRun runChain (double sr, const mlx::ParamValues& p, double seconds, float level, int block = 512)
{
    fxtest::FxChain chain;
    chain.prepare (sr, p);
    juce::AudioBuffer<float> scratch (6, block);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    juce::Random r (17);
    ChainRun result;
    const int total = (int) (seconds * sr);
    const int burstEnd = total / 3;
    for (int start = 0; start < total; start += block)
    {
        // The last block may be short: 1.5 s at 44100 Hz is 66150 samples, which makes 129 blocks
        // of 512 and one of 102.
        const int n = std::min (block, total - start);
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < n; ++i)
                scratch.setSample (c, i, start + i < burstEnd ? fxtest::burst (r, start + i, sr, level) : 0.0f);
        const float peak = chain.process (scratch, left.data(), right.data(), n, p, 120.0);
        // A NaN peak would be dropped here, since std::max keeps its first argument when the
        // comparison is false; the per-sample flags below catch that case.
        result.peak = std::max (result.peak, peak);
        for (int i = 0; i < n; ++i)
        {
            const float l = left[(size_t) i], rr = right[(size_t) i];
            result.finite = result.finite && std::isfinite (l) && std::isfinite (rr);
            result.bounded = result.bounded && std::abs (l) <= 1.0f && std::abs (rr) <= 1.0f;
            result.silent = result.silent && l == 0.0f && rr == 0.0f;
        }
    }
    return result;
}
} // namespace

TEST (FxChain, ExtremesStayFiniteAndWithinFullScaleAtEveryRate)
{
    const juce::ScopedNoDenormals noDenormals;
    for (double sr : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto run = runChain (sr, extremes(), 1.5, 1.0f);
        EXPECT_TRUE (run.finite) << sr;
        EXPECT_TRUE (run.bounded) << sr;
        EXPECT_GT (run.peak, 0.85f) << sr; // really driven into the clipper
    }
}

TEST (FxChain, EveryReverbModeAndVintageStaysFiniteAtFullLevel)
{
    const juce::ScopedNoDenormals noDenormals;
    for (int mode = 0; mode < 6; ++mode)
        for (int vintage : { 0, 3 })
        {
            auto p = extremes();
            p[mlx::pSpaceMode] = (float) mode;
            p[mlx::pSpaceVintage] = (float) vintage;
            // The smallest size replaces the 100 of the extremes, and the run uses blocks of 32 at
            // twice the burst level.
            p[mlx::pSpaceSize] = 0.0f;
            const auto run = runChain (48000.0, p, 1.0, 2.0f, 32);
            EXPECT_TRUE (run.finite && run.bounded) << "mode " << mode << " vintage " << vintage;
        }
}

TEST (FxChain, NoInputGivesBitExactSilence)
{
    for (double sr : { 44100.0, 96000.0 })
    {
        // One nonzero sample on either side fails the run, at settings with the highest gain and
        // feedback as well as at the defaults.
        EXPECT_TRUE (runChain (sr, extremes(), 0.5, 0.0f).silent) << sr;
        EXPECT_TRUE (runChain (sr, mlx::defaultValues(), 0.5, 0.0f).silent) << sr;
    }
}

TEST (FxChain, ProcessingAllocatesNothing)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto p = extremes();
    fxtest::FxChain chain;
    chain.prepare (48000.0, p);
    juce::AudioBuffer<float> scratch (6, 512);
    std::vector<float> left (512), right (512);
    juce::Random r (5);
    auto mode = p;
    std::size_t allocations = 0;
    for (int block = 0; block < 200; ++block)
    {
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < 512; ++i)
                scratch.setSample (c, i, fxtest::burst (r, block * 512 + i, 48000.0, 0.5f));
        // Switch reverb modes and chorus on and off on the way, so the restarts run too.
        mode[mlx::pSpaceMode] = (float) ((block / 20) % 6);
        // The two periods differ, so the switches fall both apart and together: block 30 changes
        // only the chorus, block 60 changes both.
        mode[mlx::pChorus] = (float) ((block / 30) % 4);
        // Created after the input is filled and read straight after the call, so that the count
        // covers the processing alone.
        const testsupport::AllocationCounter counter;
        chain.process (scratch, left.data(), right.data(), 512, mode, 120.0);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}

namespace
{
// The chain through one copy of the vector kernels: bursts and silences, settings moved
// on the way, chunks of uneven sizes, some of them mono. Every output sample and peak.
std::vector<float> renderWith (const mlx::Kernels& kernels)
{
    const juce::ScopedNoDenormals noDenormals;
    constexpr double sr = 48000.0;
    auto p = extremes();
    p[mlx::pSpaceDecay] = 2.0f;
    fxtest::FxChain chain;
    chain.prepare (sr, p);
    chain.useKernels (kernels);
    juce::AudioBuffer<float> scratch (6, 700);
    std::vector<float> left (700), right (700), out;
    // Chunk sizes come from their own generator, so they don't depend on how many random numbers
    // the bursts draw. Both seeds are fixed, which gives every kernel copy the same input and
    // chunks.
    juce::Random r (41), sizes (43);
    const int total = 4 * (int) sr;
    for (int start = 0, k = 0; start < total; ++k)
    {
        // nextInt (700) gives 0 to 699, so a chunk has 1 to 700 samples and fits the buffers; the
        // last is cut to what remains.
        const int n = std::min (1 + sizes.nextInt (700), total - start);
        const bool sounding = start < 24000 || (start > 144000 && start < 168000);
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < n; ++i)
                scratch.setSample (c, i, sounding ? fxtest::burst (r, start + i, sr, 0.3f + 0.2f * (float) c) : 0.0f);
        if (start > 72000)
        {
            p[mlx::pChorus] = 1.0f;
            p[mlx::pPump] = 0.0f;
            p[mlx::pVolume] = -6.0f;
            p[mlx::pDrive] = 40.0f;
        }
        // Must follow the block above, which still runs for these chunks and would otherwise reset
        // the chorus and pump. Volume and drive keep the values set there.
        if (start > 150000)
        {
            p[mlx::pChorus] = 2.0f;
            p[mlx::pPumpRate] = 2.0f;
            p[mlx::pPump] = 70.0f;
        }
        const bool mono = k % 7 == 3;
        // The peak goes in ahead of its chunk's samples: a stereo chunk of 700 adds 1401 floats, a
        // mono one 701, as the right buffer then holds nothing new.
        out.push_back (chain.process (scratch, left.data(), mono ? nullptr : right.data(), n, p, 124.0));
        out.insert (out.end(), left.begin(), left.begin() + n);
        if (! mono)
            out.insert (out.end(), right.begin(), right.begin() + n);
        start += n;
    }
    return out;
}
} // namespace

// The effects compiled for each instruction set compute the same bits as the baseline's.
TEST (FxChain, EveryCopyOfTheEffectKernelsGivesTheSameBits)
{
    const auto base = renderWith (mlx::kernelsFor (mlx::simd::Level::baseline));
    int compared = 0;
    for (const auto level : { mlx::simd::Level::avx2, mlx::simd::Level::portable })
    {
        if (! mlx::simd::runs (level))
            continue;
        ++compared;
        const auto other = renderWith (mlx::kernelsFor (level));
        // Equal lengths are required first, because memcmp reads as many bytes as the baseline
        // has. It compares bits, so even 0.0 against -0.0 counts as a difference.
        ASSERT_EQ (other.size(), base.size());
        EXPECT_EQ (std::memcmp (other.data(), base.data(), sizeof (float) * base.size()), 0) << mlx::simd::nameOf (level);
    }
    if (compared == 0)
        GTEST_SKIP() << "no other copy of the kernels runs here";
}
