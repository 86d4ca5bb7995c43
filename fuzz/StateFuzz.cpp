// setStateInformation with any bytes, then a few blocks with a chord held: no crash,
// every parameter legal afterwards with exactly one child of the tree holding it, and
// the output finite and within [-1, 1].
#include "FuzzSupport.h"

#include "engine/PluginProcessor.h"

#include <array>
#include <cmath>

namespace
{
// An input's cost is mostly the preparation, which fills the echo's and the reverb's
// delay lines for as many seconds as they hold, so they are several times shorter at
// 8 kHz than at 48 kHz. What is restored, not the rate, is what this target tries.
constexpr double sampleRate = 8000.0;
constexpr int blockSize = 64;
constexpr int blocks = 4;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::startOnce();

    MarlockProcessor p;
    p.prepareToPlay (sampleRate, blockSize);
    p.setStateInformation (data, (int) std::min<std::size_t> (size, 1u << 24));

    const auto values = p.currentValues();
    for (int i = 0; i < mlx::numParams; ++i)
        fuzzsupport::require (fuzzsupport::isLegal (i, values[(size_t) i]), "restored parameter is legal");

    const auto tree = p.apvts.copyState();
    std::array<int, mlx::numParams> children {};
    for (const auto& child : tree)
    {
        const int i = mlx::indexOf (child.getProperty ("id").toString());
        if (i < 0)
            continue;
        ++children[(size_t) i];
        fuzzsupport::require (child.hasType ("PARAM") && (float) child.getProperty ("value") == values[(size_t) i],
                              "the tree holds the value in use");
    }
    for (const int count : children)
        fuzzsupport::require (count == 1, "one child per parameter");

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        midi.clear();
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
        if (block == blocks - 1)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        buffer.clear();
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample (ch, i);
                fuzzsupport::require (std::isfinite (x) && std::abs (x) <= 1.0f, "output finite and within [-1, 1]");
            }
    }
    return 0;
}
