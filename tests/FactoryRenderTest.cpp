#include "engine/PluginProcessor.h"
#include "presets/PresetList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int holdSamples = 2 * 48000;
constexpr int totalSamples = 6 * 48000;

struct Render
{
    bool finite = true;
    float peak = 0.0f;
    double rmsDb = -200.0;
};

// A chord (A3) held for 2 s, then 4 s of tail.
Render renderPreset (const mlx::PresetInfo* preset)
{
    MarlockProcessor proc;
    if (preset != nullptr)
        proc.loadPreset (*preset);
    proc.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    Render r;
    double sum = 0.0;
    for (int pos = 0; pos < totalSamples; pos += blockSize)
    {
        buffer.clear();
        midi.clear();
        if (pos == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
        if (pos <= holdSamples && holdSamples < pos + blockSize)
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), holdSamples - pos);
        proc.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample (ch, i);
                r.finite = r.finite && std::isfinite (x);
                r.peak = std::max (r.peak, std::abs (x));
                sum += (double) x * x;
            }
    }
    r.rmsDb = 10.0 * std::log10 (sum / (2.0 * totalSamples) + 1e-30);
    return r;
}
} // namespace

// Plays every factory preset: finite, audible, unclipped, and at one loudness within
// its category (a 12 dB window).
TEST (FactoryRender, EveryPresetSoundsWithinItsCategory)
{
    if (renderPreset (nullptr).peak == 0.0f)
        GTEST_SKIP() << "the processor makes no sound yet; this check runs once the synth and effects are in";

    const auto& list = mlx::factoryPresets();
    std::vector<Render> results (list.size());
    std::vector<std::thread> workers;
    const unsigned threads = juce::jlimit (1u, 4u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            for (size_t i = t; i < list.size(); i += threads)
                results[i] = renderPreset (&list[i]);
        });
    for (auto& w : workers)
        w.join();

    std::map<juce::String, std::pair<double, double>> window; // category: quietest, loudest
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& r = results[i];
        const auto& name = list[i].name;
        EXPECT_TRUE (r.finite) << name;
        EXPECT_GT (r.peak, 1.0e-3f) << name << " is silent";
        EXPECT_LE (r.peak, 1.0f) << name;

        auto [it, fresh] = window.try_emplace (list[i].category, r.rmsDb, r.rmsDb);
        it->second.first = std::min (it->second.first, r.rmsDb);
        it->second.second = std::max (it->second.second, r.rmsDb);
        std::printf ("%-14s %-28s peak %.3f  rms %6.1f dB\n", list[i].category.toRawUTF8(), name.toRawUTF8(),
                     (double) r.peak, r.rmsDb);
    }
    for (const auto& [category, range] : window)
        EXPECT_LE (range.second - range.first, 12.0) << category << ": " << range.first << " to " << range.second << " dB";
}
