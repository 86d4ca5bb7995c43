#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

#include "core/Params.h"

// The "space" reverb: a modulated 8-line feedback delay network with two allpasses
// in every loop, frequency-dependent decay, input diffusion, bloom, early
// reflections, octave-up shimmer and an optional vintage degradation. A mode change
// fades out, clears the network and fades the new mode in.
namespace twk::space
{
class SpaceReverb
{
public:
    // Per-chunk settings, already rounded and clamped from the parameter snapshot.
    struct Settings
    {
        int mode = 1;            // "space_mode" 0..5
        float size = 0.6f;       // "space_size" as 0..1
        float decay = 4.5f;      // "space_decay" seconds, 0.1..60
        float predelayMs = 20.0f; // "space_predelay"
        float tone = 0.45f;      // "space_tone" as 0..1
        float mod = 0.5f;        // "space_mod" as a fraction
        int vintage = 0;         // "space_vintage" 0..3
    };

    static Settings settingsFrom (const mlx::ParamValues& snapshot) noexcept;

    void prepare (double sampleRate);

    // Lays the network out for the settings' mode and size and clears it.
    void startMode (const Settings& settings);

    // In place on the space send pair, which becomes the wet output.
    void process (float* left, float* right, int numSamples, const Settings& settings) noexcept;

    int currentMode() const noexcept { return mode; }
    const std::array<float, 12>& earlyTimesLeft() const noexcept { return earlyTimeL; }
    const std::array<float, 12>& earlyTimesRight() const noexcept { return earlyTimeR; }
    const std::array<float, 12>& earlyGainsLeft() const noexcept { return earlyGainL; }
    const std::array<float, 12>& earlyGainsRight() const noexcept { return earlyGainR; }

    struct Line
    {
        std::vector<float> data;
        int mask = 0;
        int write = 0;

        void allocate (double seconds, double sampleRate);
        void clear() noexcept;
        void push (float x) noexcept
        {
            data[(size_t) write] = x;
            write = (write + 1) & mask;
        }
        float behind (int k) const noexcept { return data[(size_t) ((write - 1 - k) & mask)]; }
        float readLinear (float d) const noexcept;
        float readCubic (float d) const noexcept;
    };

    struct Allpass
    {
        Line line;
        float delay = 0.0f;

        float process (float x, float g, float distance) noexcept
        {
            const float xd = line.readLinear (distance);
            const float w = x + g * xd;
            line.push (w);
            return xd - g * w;
        }
    };

private:
    struct Phasor
    {
        float c = 1.0f, s = 0.0f, cw = 1.0f, sw = 0.0f;
        void rotate() noexcept
        {
            const float nc = c * cw - s * sw;
            s = c * sw + s * cw;
            c = nc;
        }
    };

    struct Drift
    {
        float value = 0.0f, target = 0.0f, coefficient = 0.0f;
        int countdown = 0, period = 1;
        juce::Random random;
    };

    // Quantities fixed for a chunk (and refreshed when a mode starts inside one).
    struct ChunkState
    {
        float aInHp, aTone, aVintage, aLowCut, aOutHp, aShimmerHp, aShimmerLp;
        float lineTarget[8], apATarget[8], apBTarget[8];
        float diffTarget[12], bloomTarget[3];
        float earlySamplesL[12], earlySamplesR[12];
        float damping[8], lineGain[8];
        float modDepth; // ms depth x wobble in samples, before the modulation amount
    };

    void computeChunk (const Settings& settings) noexcept;
    void layOut (int newMode, float size) noexcept;

    double sampleRate = 44100.0;
    Line predelayLines[2];
    Allpass diffusers[12];
    Allpass bloomAllpasses[3];
    Line lines[8];
    Allpass loopA[8];
    Allpass loopB[8];
    float lineDelays[8] {};
    float dampingStates[8] {};
    float lowCutStates[8] {};
    Phasor phasorA[8], phasorB[8];
    Drift drifts[8];
    Allpass outputDiffusers[4];
    std::array<float, 12> earlyTimeL {}, earlyTimeR {};
    std::array<float, 12> earlyGainL {}, earlyGainR {};
    Line shimmerLine;
    float shimmerPhase = 0.0f, shimmerHpState = 0.0f, shimmerLpState = 0.0f, shimmerValue = 0.0f;
    float vintageIn[4] {};
    float vintageOut[4] {};
    float holdPhase = 0.0f;
    float held[2] {};
    float predelay = 0.0f;
    float modulation = 0.0f, shimmerAmount = 0.0f, bloomAmount = 0.0f, earlyLevel = 0.0f;
    float fade = 1.0f;
    float inputStates[4] {};  // high-pass left, right, lowpass left, right
    float outHpStates[2] {};
    int mode = -1;
    int phasorCount = 0;
    bool started = false;

    ChunkState chunk {};
};
} // namespace twk::space
