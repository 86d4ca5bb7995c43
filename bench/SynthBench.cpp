/*
 * Measures the synth's voices without any effects. BenchSynth starts chords until enough voices
 * sound, switches off the surplus and renders one slice, all before timing begins; the benchmarks
 * then repeat renderSlice. voiceSample spreads the time over voices and samples to compare sounds,
 * while fullPool sets CPU time against audio time. No note is ever released.
 */
#include "RealTimeFactor.h"

#include "core/Chords.h"
#include "engine/SineTable.h"
#include "engine/Synth.h"
#include "tests/support/SynthProbe.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int sliceSamples = 64;

// A synth holding `voices` sounding voices (7-note chords, noise and FAT on), rendered
// in 64-sample slices the way the processor renders it.
struct BenchSynth
{
    mlx::Synth synth;
    mlx::SynthSettings settings;
    std::array<std::vector<float>, 6> out;

    BenchSynth (int source, int character, int filterType, int voices)
    {
        // Called here so that any work done on its first use stays out of the timed loops.
        mlx::sineTable();
        synth.setSampleRate (benchRate);
        settings.source = source;
        settings.character = character;
        settings.filterType = filterType;
        settings.fat = true;
        settings.noise = 0.3f;
        settings.resonance = 0.6f;
        settings.sustain = 0.8f;

        mlx::ChordShape shape;
        shape.type = 2; // a five-note chord
        shape.lowRoot = 1;
        shape.human = 0.2f;
        // Counts the voices each chord reports, so every chord must report at least one for the
        // loop to end. With 7 per chord, a request for 16 takes keys 40 to 42 and starts 21.
        for (int started = 0, key = 40; started < voices; key += 1)
        {
            synth.start ({ key, key, 0.9f, 0.0f, 1.0f, 1.0f, -1 }, shape, settings);
            started += synth.lastChord().count;
        }
        // Keeps the first active voices in index order and turns off the rest, for instance 5 of
        // 21 when 16 are wanted.
        int active = 0;
        for (int i = 0; i < mlx::Synth::numVoices; ++i)
        {
            auto& v = mlx::SynthProbe::voice (synth, i);
            if (v.active && active >= voices)
                v.active = false;
            active += v.active ? 1 : 0;
        }
        for (auto& ch : out)
            ch.assign (sliceSamples, 0.0f);
        renderSlice(); // past the start delays
    }

    int activeVoices() const { return synth.activeVoiceCount(); }

    void renderSlice()
    {
        synth.beginChunk (0);
        synth.render (out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data(), out[5].data(),
                      0, sliceSamples, settings);
    }
};

// The benchmark arguments index these names and also go to BenchSynth as numbers, so the order has
// to match the synth's own numbering.
const char* sourceNames[] { "ANALOG", "PULSE", "ORGAN", "KEYS", "GLASS", "VOX" };
const char* characterNames[] { "CLEAN", "LADDER", "ACID", "VINTAGE" };

// Cost per voice-sample of one source x character pair (LP 24), 16 voices.
void voiceSample (benchmark::State& state)
{
    BenchSynth b ((int) state.range (0), (int) state.range (1), 0, 16);
    const int voices = b.activeVoices();
    for (auto _ : state)
    {
        b.renderSlice();
        benchmark::DoNotOptimize (b.out[0].data());
    }
    state.SetLabel (std::string (sourceNames[state.range (0)]) + " " + characterNames[state.range (1)]);
    // A rate inverted is time per item. One iteration of 16 voices covers 16 x 64 = 1024
    // voice-samples, so a slice of 10.24 us prints as 10n.
    state.counters["ns_per_voice_sample"] = benchmark::Counter (
        (double) state.iterations() * voices * sliceSamples,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
    state.counters["voices"] = voices;
}

// All 80 voices: CPU time over audio time.
void fullPool (benchmark::State& state)
{
    BenchSynth b ((int) state.range (0), (int) state.range (1), 0, mlx::Synth::numVoices);
    const double start = bench::threadCpuSeconds();
    for (auto _ : state)
    {
        b.renderSlice();
        benchmark::DoNotOptimize (b.out[0].data());
    }
    state.SetLabel (std::string (sourceNames[state.range (0)]) + " " + characterNames[state.range (1)] + " LP 24, 80 voices");
    // A slice is 64 / 48000 s, about 1.33 ms of audio; spending 0.133 ms on it gives an rtf of
    // 0.1.
    bench::reportRtf (state, bench::threadCpuSeconds() - start, sliceSamples / benchRate);
    state.counters["voices"] = b.activeVoices();
}
} // namespace

BENCHMARK (voiceSample)->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 0, 1, 2, 3 } });
BENCHMARK (fullPool)->Args ({ 2, 2 })->Args ({ 2, 3 })->Args ({ 0, 1 })->Args ({ 5, 0 });
