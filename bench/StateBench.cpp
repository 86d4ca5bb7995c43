#include "engine/PluginProcessor.h"
#include "presets/PresetList.h"

#include "BinaryData.h"

#include <benchmark/benchmark.h>

// What a host waits for when it opens the instrument and when it saves or recalls a
// session: construction (with and without the factory bank parse) and the state.
namespace
{
const juce::String& bankText()
{
    static const juce::String text = juce::String::fromUTF8 (BinaryData::factory_presets_json,
                                                             BinaryData::factory_presets_jsonSize);
    return text;
}

void BM_FactoryBankParse (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (mlx::parseFactoryBank (bankText()).size());
}

// The bank is parsed once per process; a first instance pays for both.
void BM_ProcessorConstruction (benchmark::State& state)
{
    mlx::factoryPresets();
    for (auto _ : state)
    {
        MarlockProcessor p;
        benchmark::DoNotOptimize (&p);
    }
}

void BM_StateSave (benchmark::State& state)
{
    MarlockProcessor p;
    juce::MemoryBlock blob;
    for (auto _ : state)
    {
        p.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }
    state.counters["bytes"] = (double) blob.getSize();
}

void BM_StateRestore (benchmark::State& state)
{
    MarlockProcessor p;
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    for (auto _ : state)
        p.setStateInformation (blob.getData(), (int) blob.getSize());
}
} // namespace

BENCHMARK (BM_FactoryBankParse)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessorConstruction)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateSave)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StateRestore)->Unit (benchmark::kMicrosecond);
