#include <gtest/gtest.h>

#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "support/ProcessorProbe.h"

#include <cstring>

namespace
{
// Four seconds of the whole processor: a strummed 7-note chord and then a sequence,
// through FAT ACID voices, drive, chorus I+II, three echo heads and SHIMMER with
// EXTREME vintage, rendered with one copy of the vector kernels.
juce::AudioBuffer<float> render (const mlx::Kernels& kernels)
{
    using namespace mlx;
    MarlockProcessor p;
    p.setParam (pChord, 2.0f);
    p.setParam (pLowRoot, 1.0f);
    p.setParam (pStrum, 30.0f);
    p.setParam (pFilterCharacter, 2.0f);
    p.setParam (pFat, 1.0f);
    p.setParam (pNoise, 20.0f);
    p.setParam (pDrive, 60.0f);
    p.setParam (pChorus, 3.0f);
    p.setParam (pEchoHeads, 6.0f);
    p.setParam (pSpaceMode, 4.0f);
    p.setParam (pSpaceVintage, 3.0f);
    p.prepareToPlay (48000.0, 512);
    ProcessorProbe::useKernels (p, kernels);

    constexpr int blocks = 375;
    juce::AudioBuffer<float> out (2, blocks * 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 110), 17);
        if (b == 150)
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), 300);
        if (b == 160)
            p.setParam (pSeqOn, 1.0f);
        if (b == 170)
            midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90), 5);
        p.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, b * 512, block, ch, 0, 512);
    }
    return out;
}
} // namespace

// The whole processor renders the same bits with every copy of the vector kernels this
// processor runs: the eight-lane AVX2 copy and SIMDe's portable forms against the SSE2
// baseline.
TEST (SimdLevels, EveryCopyOfTheKernelsRendersTheSameBits)
{
    const auto base = render (mlx::kernelsFor (mlx::simd::Level::baseline));
    EXPECT_GT (base.getMagnitude (0, base.getNumSamples()), 0.05f);
    int compared = 0;
    for (const auto level : { mlx::simd::Level::avx2, mlx::simd::Level::portable })
    {
        if (! mlx::simd::runs (level))
            continue;
        ++compared;
        const auto other = render (mlx::kernelsFor (level));
        int differing = 0;
        for (int ch = 0; ch < 2; ++ch)
            differing += std::memcmp (base.getReadPointer (ch), other.getReadPointer (ch),
                                      sizeof (float) * (size_t) base.getNumSamples()) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0) << mlx::simd::nameOf (level);
    }
    if (compared == 0)
        GTEST_SKIP() << "no other copy of the kernels runs here";
}
