#pragma once

#include "core/Params.h"
#include "engine/Chorus.h"
#include "engine/Drive.h"
#include "core/ParamIndex.h"
#include "engine/OutputStage.h"
#include "engine/SpaceReverb.h"
#include "engine/TapeEcho.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The effect chain of one chunk, run the way the processor runs it, for tests that
// need the whole road from the six scratch channels to the host's output.
namespace fxtest
{
struct FxChain
{
    mlx::fx::Drive drive;
    mlx::fx::Chorus chorus;
    mlx::fx::TapeEcho echo;
    twk::space::SpaceReverb space;
    float pumpGain = 1.0f;
    float volumeGain = 1.0f;
    double sampleRate = 48000.0;
    double ppq = 0.0;
    const mlx::Kernels* kernels = &mlx::kernelsFor (mlx::simd::hostLevel());

    // Runs every stage with this copy of the vector kernels.
    void useKernels (const mlx::Kernels& k)
    {
        kernels = &k;
        drive.setKernels (k);
        chorus.setKernels (k);
        echo.setKernels (k);
        space.setKernels (k);
    }

    void prepare (double sr, const mlx::ParamValues& p)
    {
        sampleRate = sr;
        drive.prepare (sr);
        chorus.prepare (sr);
        echo.prepare (sr);
        space.prepare (sr);
        pumpGain = 1.0f;
        volumeGain = mlx::fx::volumeGainFor (p[mlx::pVolume]);
        ppq = 0.0;
    }

    // scratch: six channels holding the synth's dry, echo-send and space-send pairs.
    float process (juce::AudioBuffer<float>& scratch, float* left, float* right, int n,
                   const mlx::ParamValues& p, double bpm)
    {
        using namespace mlx::fx;
        float* ch[6];
        for (int c = 0; c < 6; ++c)
            ch[c] = scratch.getWritePointer (c);
        drive.process (ch[0], ch[1], n, p[mlx::pDrive]);
        chorus.process (ch[0], ch[1], n, p[mlx::pChorus]);
        echo.process (ch[2], ch[3], n, TapeEcho::settingsFrom (p), bpm);
        feedSpaceSend (*kernels, ch[4], ch[5], ch[2], ch[3], n, p[mlx::pSpaceSend], p[mlx::pEchoToSpace]);
        space.process (ch[4], ch[5], n, twk::space::SpaceReverb::settingsFrom (p));
        const double beatsPerSample = bpm / 60.0 / sampleRate;
        const float peak = renderOutput (*kernels, scratch.getArrayOfReadPointers(), left, right, n,
                                         OutputSettings::from (p), { ppq, beatsPerSample }, sampleRate, pumpGain,
                                         volumeGain);
        ppq += n * beatsPerSample;
        return peak;
    }
};

// Deterministic test signal: a decaying noisy chord-like burst, loud enough to drive everything.
inline float burst (juce::Random& r, int i, double sr, float level)
{
    const double t = i / sr;
    const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                        + std::sin (2.0 * juce::MathConstants<double>::pi * 164.8 * t)
                        + std::sin (2.0 * juce::MathConstants<double>::pi * 277.2 * t);
    return level * (float) (0.5 * tone + (r.nextFloat() * 2.0f - 1.0f));
}
} // namespace fxtest
