#include "engine/Kernels.h"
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
