/*
 * Drives each effect through runSeconds, which feeds it one shared test signal block by block and
 * reports the CPU time as "rtf". Each benchmark builds and prepares its effect once, outside the
 * timing, and passes a lambda that only calls the effect. The effect is not rebuilt between
 * iterations, so it goes on from the state the previous second left behind.
 */
#include "RealTimeFactor.h"

#include "engine/Chorus.h"
#include "engine/Drive.h"
#include "engine/OutputStage.h"
#include "engine/SpaceReverb.h"
#include "engine/TapeEcho.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Each effect alone on one second of stereo audio at 48 kHz in 512-sample blocks.
// The counter "rtf" is CPU time per second of audio (the real-time factor).
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int oneSecond = 48000;

struct Signal
{
    std::vector<float> left, right;

    Signal() : left (oneSecond), right (oneSecond)
    {
        // The fixed seed gives every run the same samples. Both channels share the tone, but draw
        // their own noise of at most 0.1 either way, so left and right differ and peaks stay
        // within about 0.4.
        juce::Random r (21);
        for (int i = 0; i < oneSecond; ++i)
        {
            const float tone = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate);
            left[(size_t) i] = tone + 0.2f * (r.nextFloat() - 0.5f);
            right[(size_t) i] = tone + 0.2f * (r.nextFloat() - 0.5f);
        }
    }
};

const Signal& signal()
{
    static const Signal s;
    return s;
}

// Copies the test signal block by block and hands each block to fx(left, right, n).
template <typename Fx>
void runSeconds (benchmark::State& state, Fx&& fx)
{
    // Decaying feedback can sink into denormal numbers, which many CPUs handle slowly and which
    // would distort the timing.
    const juce::ScopedNoDenormals noDenormals;
    std::vector<float> l (block), r (block);
    // Fetched before the clock is read, so building the signal on the first call is not counted.
    const auto& s = signal();
    const double start = bench::threadCpuSeconds();
    for (auto _ : state)
    {
        for (int i = 0; i < oneSecond; i += block)
        {
            // 48000 is not a multiple of 512: after 93 full blocks the last one has 384 samples.
            const int n = std::min (block, oneSecond - i);
            std::copy_n (s.left.data() + i, n, l.data());
            std::copy_n (s.right.data() + i, n, r.data());
            fx (l.data(), r.data(), n);
        }
        benchmark::DoNotOptimize (l.data());
        benchmark::ClobberMemory();
    }
    // An iteration is one second of audio: 10 iterations taking 0.2 s of CPU give 0.02. The block
    // copies are included.
    bench::reportRtf (state, bench::threadCpuSeconds() - start, 1.0);
}

void BM_Drive (benchmark::State& state)
{
    mlx::fx::Drive drive;
    drive.prepare (rate);
    runSeconds (state, [&] (float* l, float* r, int n) { drive.process (l, r, n, 100.0f); });
}

void BM_Chorus (benchmark::State& state)
{
    mlx::fx::Chorus chorus;
    chorus.prepare (rate);
    const float mode = (float) state.range (0);
    runSeconds (state, [&] (float* l, float* r, int n) { chorus.process (l, r, n, mode); });
}

void BM_TapeEcho (benchmark::State& state)
{
    mlx::fx::TapeEcho echo;
    echo.prepare (rate);
    mlx::fx::TapeEcho::Settings s;
    s.heads = 6.0f; // all three heads
    s.feedback = 110.0f;
    s.send = 100.0f;
    runSeconds (state, [&] (float* l, float* r, int n) { echo.process (l, r, n, s, 120.0); });
}

void BM_SpaceReverb (benchmark::State& state)
{
    twk::space::SpaceReverb reverb;
    reverb.prepare (rate);
    twk::space::SpaceReverb::Settings s;
    s.mode = (int) state.range (0);
    s.vintage = (int) state.range (1);
    runSeconds (state, [&] (float* l, float* r, int n) { reverb.process (l, r, n, s); });
}

void BM_OutputStage (benchmark::State& state)
{
    juce::AudioBuffer<float> scratch (6, block);
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < block; ++i)
            scratch.setSample (c, i, 0.4f * (float) std::sin (0.01 * (i + c)));
    mlx::fx::OutputSettings s;
    s.pump = 100.0f;
    s.volumeDb = 12.0f;
    float pumpGain = 1.0f, volumeGain = 1.0f;
    double ppq = 0.0;
    // Beats per sample: 120 BPM at 48 kHz is 1/24000, so a 512-sample block moves ppq on by about
    // 0.0213. ppq keeps rising across iterations.
    const double bps = 120.0 / 60.0 / rate;
    runSeconds (state, [&] (float* l, float* r, int n) {
        mlx::fx::renderOutput (scratch.getArrayOfReadPointers(), l, r, n, s, { ppq, bps }, rate, pumpGain, volumeGain);
        ppq += n * bps;
    });
}
} // namespace

BENCHMARK (BM_Drive)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Chorus)->Arg (1)->Arg (3)->ArgName ("mode")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TapeEcho)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SpaceReverb)
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 0, 3 } })
    ->ArgNames ({ "mode", "vintage" })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OutputStage)->Unit (benchmark::kMillisecond);
