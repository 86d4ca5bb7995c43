#include "engine/Kernels.h"
#include "engine/Synth.h"
#include "engine/SynthEnvelope.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <vector>

using namespace mlx;

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// Voices in every corner of the envelopes: attacks that peak within a slice, gates
// running out on the first, a middle or the last sample of a block, releases that fade
// out at a block start or mid-block, a filter envelope still rising, late starts.
std::vector<Synth::Voice> corners (int seed)
{
    juce::Random random (seed);
    std::vector<Synth::Voice> voices (21);
    const int gates[] { -1, 0, 1, 5, 16, 17, 40, 64, 100 };
    for (size_t k = 0; k < voices.size(); ++k)
    {
        auto& v = voices[k];
        v.active = true;
        v.stage = (int) (k % 3);
        v.releasing = v.stage == Synth::releaseStage;
        v.level = v.stage == Synth::attackStage ? random.nextFloat() * 0.9f
                  : v.stage == Synth::decayStage ? 1.0f
                                                  : 0.0001f * (1.0f + 30.0f * random.nextFloat());
        v.gate = gates[random.nextInt (9)];
        v.filterAttack = random.nextBool() ? 1.0f : 0.0f;
        v.filterEnv = v.filterAttack == 1.0f ? 0.95f * random.nextFloat() : random.nextFloat();
        v.gain = 0.2f + random.nextFloat();
    }
    return voices;
}

struct Outcome
{
    std::vector<std::uint32_t> bits;
    std::vector<int> ints;
};

void record (Outcome& o, const EnvelopeRun& r, const float* amp)
{
    const auto& v = *r.voice;
    o.ints.insert (o.ints.end(), { r.blocks, r.to, r.releasedAt, v.stage, v.gate, v.active ? 1 : 0, v.releasing ? 1 : 0 });
    for (int b = 0; b < r.blocks; ++b)
        o.bits.push_back (bitsOf (r.filterEnvAt[b]));
    for (int i = r.from; i < r.to; ++i)
        o.bits.push_back (bitsOf (amp[i]));
    for (float x : { v.level, v.filterEnv, v.filterAttack })
        o.bits.push_back (bitsOf (x));
}

// Eight slices of every active voice, one voice at a time (kernels null) or side by
// side in the lanes of a copy of the kernels.
Outcome play (std::vector<Synth::Voice> voices, const Kernels* kernels)
{
    const EnvelopeSteps steps { 1.0f / 90.0f, 0.6f, 0.01f, 0.93f, 0.995f };
    Outcome o;
    std::vector<std::array<float, Synth::maxSlice>> amps (voices.size());
    for (int slice = 0; slice < 8; ++slice)
    {
        const int count = slice % 3 == 2 ? 37 : Synth::maxSlice;
        std::vector<EnvelopeRun> runs;
        for (size_t k = 0; k < voices.size(); ++k)
            if (voices[k].active)
            {
                EnvelopeRun r;
                r.voice = &voices[k];
                r.amp = amps[k].data();
                r.from = slice == 0 ? (int) ((k * 7) % 40) : 0;
                r.from = std::min (r.from, count - 1);
                r.count = count;
                runs.push_back (r);
            }
        if (kernels != nullptr)
            kernels->runEnvelopes (runs.data(), (int) runs.size(), steps);
        else
            for (auto& r : runs)
                runEnvelope (r, steps);
        for (const auto& r : runs)
            record (o, r, r.amp);
    }
    return o;
}
} // namespace

TEST (SynthEnvelope, SideBySideMatchesOneAtATimeBitForBit)
{
    int released = 0, ended = 0;
    for (int seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto voices = corners (seed);
        const Outcome one = play (voices, nullptr);
        for (const auto level : { simd::Level::baseline, simd::Level::avx2, simd::Level::portable })
        {
            if (! simd::runs (level))
                continue;
            SCOPED_TRACE (simd::nameOf (level));
            const Outcome side = play (voices, &kernelsFor (level));
            ASSERT_EQ (one.ints, side.ints);
            ASSERT_EQ (one.bits, side.bits);
        }
        for (size_t i = 0; i < one.ints.size(); i += 7)
        {
            released += one.ints[i + 2] >= 0 ? 1 : 0;
            ended += one.ints[i + 5] == 0 ? 1 : 0;
        }
    }
    // The corners were reached: gates ran out and voices faded to their end.
    EXPECT_GT (released, 20);
    EXPECT_GT (ended, 20);
}

namespace
{
// One held voice in its decay stage, stepped a sample at a time as the envelope's
// rules say: towards sustain, the filter envelope falling, the gate (if counting)
// starting the release, the release ending below the floor.
struct HeldVoice
{
    float level, filterEnv, gain;
    int gate;
    int stage = Synth::decayStage;
    bool ended = false;

    float step (const EnvelopeSteps& c) noexcept
    {
        if (gate > 0 && --gate == 0)
            stage = Synth::releaseStage;
        if (stage == Synth::decayStage)
        {
            level = level + (c.sustain - level) * c.decayStep;
        }
        else
        {
            level = level * c.releaseCoef;
            if (level < 0.0001f)
            {
                ended = true; // the filter envelope stops where it was
                return 0.0f;
            }
        }
        filterEnv = filterEnv * c.filterCoef;
        return level * gain;
    }
};

struct HeldCase
{
    float level, filterEnv;
    int gate;
};
} // namespace

// Held voices settle on sustain with their filter envelopes at the bottom, and the
// envelope then fills the rest of a slice at once: every sample, block start and end
// state stays what stepping each sample gives, alone and side by side, including
// voices that settle at different times or release long after settling.
TEST (SynthEnvelope, SettledVoicesMatchSampleBySampleSteps)
{
    const EnvelopeSteps steps { 1.0f / 90.0f, 0.6f, 0.02f, 0.93f, 0.9f };
    const HeldCase cases[] {
        { 1.0f, 1.0f, -1 }, { 0.6f, 0.0f, 0 },   { 0.9f, 0.3f, 2500 }, { 0.61f, 0.0f, -1 },
        { 0.2f, 0.8f, 7000 }, { 0.6001f, 1e-30f, -1 }, { 0.6f, 0.5f, 1200 }, { 0.95f, 0.01f, -1 },
        { 0.7f, 0.2f, -1 },
    };
    std::vector<HeldVoice> expected;
    std::vector<Synth::Voice> voices;
    for (const auto& c : cases)
    {
        expected.push_back ({ c.level, c.filterEnv, 0.8f, c.gate });
        Synth::Voice v;
        v.active = true;
        v.stage = Synth::decayStage;
        v.level = c.level;
        v.filterEnv = c.filterEnv;
        v.filterAttack = 0.0f;
        v.gain = 0.8f;
        v.gate = c.gate;
        voices.push_back (v);
    }

    std::vector<const Kernels*> copies { nullptr };
    for (const auto level : { simd::Level::baseline, simd::Level::avx2, simd::Level::portable })
        if (simd::runs (level))
            copies.push_back (&kernelsFor (level));
    std::vector<std::vector<Synth::Voice>> played (copies.size(), voices);

    int settledSlices = 0;
    std::vector<std::array<float, Synth::maxSlice>> amps (voices.size());
    for (int slice = 0; slice < 300; ++slice)
    {
        const int count = slice % 4 == 3 ? 45 : Synth::maxSlice;
        // What each voice should give over this slice.
        std::vector<std::vector<std::uint32_t>> want (voices.size());
        std::vector<std::vector<std::uint32_t>> wantBlocks (voices.size());
        for (size_t k = 0; k < expected.size(); ++k)
            for (int i = 0; i < count && ! expected[k].ended; ++i)
            {
                if (i % 16 == 0)
                    wantBlocks[k].push_back (bitsOf (expected[k].filterEnv));
                const float amp = expected[k].step (steps);
                if (! expected[k].ended)
                    want[k].push_back (bitsOf (amp));
            }
        bool allSettled = true;
        for (size_t k = 0; k < expected.size(); ++k)
            allSettled = allSettled && expected[k].gate <= 0
                         && expected[k].filterEnv * steps.filterCoef == expected[k].filterEnv;
        settledSlices += allSettled ? 1 : 0;

        for (size_t copy = 0; copy < copies.size(); ++copy)
        {
            SCOPED_TRACE (copies[copy] == nullptr ? "one at a time" : "side by side");
            std::vector<EnvelopeRun> runs;
            std::vector<size_t> which;
            for (size_t k = 0; k < voices.size(); ++k)
                if (played[copy][k].active)
                {
                    EnvelopeRun r;
                    r.voice = &played[copy][k];
                    r.amp = amps[k].data();
                    r.count = count;
                    runs.push_back (r);
                    which.push_back (k);
                }
            if (copies[copy] != nullptr)
                copies[copy]->runEnvelopes (runs.data(), (int) runs.size(), steps);
            else
                for (auto& r : runs)
                    runEnvelope (r, steps);
            for (size_t j = 0; j < runs.size(); ++j)
            {
                const size_t k = which[j];
                SCOPED_TRACE (testing::Message() << "slice " << slice << ", voice " << k);
                std::vector<std::uint32_t> got, gotBlocks;
                for (int i = runs[j].from; i < runs[j].to; ++i)
                    got.push_back (bitsOf (runs[j].amp[i]));
                for (int b = 0; b < runs[j].blocks; ++b)
                    gotBlocks.push_back (bitsOf (runs[j].filterEnvAt[b]));
                ASSERT_EQ (want[k], got);
                ASSERT_EQ (wantBlocks[k], gotBlocks);
                ASSERT_EQ (bitsOf (expected[k].level), bitsOf (played[copy][k].level));
                ASSERT_EQ (bitsOf (expected[k].filterEnv), bitsOf (played[copy][k].filterEnv));
                ASSERT_EQ (! expected[k].ended, played[copy][k].active);
            }
        }
    }
    // Most slices ran with every voice settled, and the late gates ended their voices.
    EXPECT_GT (settledSlices, 100) << settledSlices;
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ (cases[k].gate > 0, expected[k].ended);
}
