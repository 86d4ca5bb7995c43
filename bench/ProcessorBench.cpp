#include "RealTimeFactor.h"

#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "presets/PresetList.h"
#include "tests/support/ProcessorProbe.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

// The whole processor (synth, effects, output stage) block by block, as a host runs it.
// The counter "rtf" is CPU time over audio time on one core.
namespace
{
enum Scene { idle = 0, chord = 1, worst = 2, afterChord = 3 };

const char* sceneNames[] { "idle", "chord", "worst", "idle after a chord has died away" };
const char* sceneTargets[] { "<= 0.010", "<= 0.015", "<= 0.15", "<= 0.010" };

void loadFactory (MarlockProcessor& p, const juce::String& name)
{
    for (const auto& preset : mlx::factoryPresets())
        if (preset.name == name)
            p.loadPreset (preset);
}

// One 7-note chord (minor 11 with a low root) through chorus I+II, all three echo
// heads and SHIMMER with EXTREME vintage.
void setUpChord (MarlockProcessor& p)
{
    using namespace mlx;
    p.setParam (pSeqOn, 0.0f);
    p.setParam (pChord, 2.0f);   // Minor 11: six notes
    p.setParam (pLowRoot, 1.0f); // -1 OCT adds the seventh
    p.setParam (pChorus, 3.0f);  // I+II
    p.setParam (pEchoHeads, 6.0f); // 1+2+3
    p.setParam (pSpaceMode, 4.0f); // SHIMMER
    p.setParam (pSpaceVintage, 3.0f); // EXTREME
}

// Every voice sounding through the most expensive settings of every stage.
void setUpWorst (MarlockProcessor& p)
{
    using namespace mlx;
    setUpChord (p);
    p.setParam (pChord, 20.0f); // Dominant 9: five notes, 16 keys fill the 80 voices
    p.setParam (pLowRoot, 0.0f);
    p.setParam (pSource, 2.0f); // ORGAN
    p.setParam (pFilterType, 0.0f); // LP 24
    p.setParam (pFilterCharacter, 2.0f); // ACID
    p.setParam (pResonance, 100.0f);
    p.setParam (pFat, 1.0f);
    p.setParam (pNoise, 100.0f);
    p.setParam (pDrift, 100.0f);
    p.setParam (pMove, 100.0f);
    p.setParam (pDrive, 100.0f);
    p.setParam (pEchoFeedback, 110.0f);
    p.setParam (pEchoSend, 100.0f);
    p.setParam (pSpaceSend, 100.0f);
    p.setParam (pPump, 100.0f);
}

void wholeProcessor (benchmark::State& state)
{
    const auto scene = (Scene) state.range (0);
    const double rate = (double) state.range (1);
    const int block = (int) state.range (2);

    auto p = std::make_unique<MarlockProcessor>();
    loadFactory (*p, "Golden Ripple");
    if (scene == chord || scene == afterChord)
        setUpChord (*p);
    if (scene == worst)
        setUpWorst (*p);

    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    if (scene == chord || scene == afterChord)
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    if (scene == worst)
        for (int key = 40; key < 56; ++key)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);

    // One second first: past strums and start delays, with echo and reverb filled.
    for (int done = 0; done < (int) rate; done += block)
    {
        p->processBlock (buffer, midi);
        midi.clear();
    }

    // Release, then wait (up to 5 minutes) for the echo and reverb tails to come to rest.
    double restedAfter = -1.0;
    if (scene == afterChord)
    {
        midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);
        for (int done = 0; done < 300 * (int) rate; done += block)
        {
            p->processBlock (buffer, midi);
            midi.clear();
            if (ProcessorProbe::echoRested (*p) && ProcessorProbe::spaceRested (*p))
            {
                restedAfter = (done + block) / rate;
                break;
            }
        }
        state.counters["restedAfter_s"] = restedAfter;
    }

    const double start = bench::threadCpuSeconds();
    for (auto _ : state)
    {
        p->processBlock (buffer, midi);
        midi.clear();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double rtf = bench::reportRtf (state, bench::threadCpuSeconds() - start, block / rate);

    state.counters["voices"] = ProcessorProbe::activeVoices (*p);
    char label[80];
    std::snprintf (label, sizeof (label), "%s, %s: rtf %.4f, target %s", sceneNames[scene],
                   mlx::simd::nameOf (ProcessorProbe::kernelLevel (*p)), rtf, sceneTargets[scene]);
    state.SetLabel (label);
}
} // namespace

BENCHMARK (wholeProcessor)
    ->ArgNames ({ "scene", "rate", "block" })
    ->Args ({ idle, 48000, 512 })
    ->Args ({ afterChord, 48000, 512 })
    ->Args ({ chord, 48000, 512 })
    ->Args ({ worst, 48000, 512 })
    ->Args ({ worst, 96000, 512 })
    ->Args ({ worst, 48000, 32 })
    ->Unit (benchmark::kMicrosecond);
