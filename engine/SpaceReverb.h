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

    // True when the last chunk found the whole reverb silent and only advanced what
    // moves without signal (glides, modulators, drift, fades, write positions).
    bool lastChunkRested() const noexcept { return rested; }

    // Tests compare the resting shortcut against the full path with this on.
    void setAlwaysFullPath (bool on) noexcept { alwaysFullPath = on; }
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
        void skip (int count) noexcept { write = (write + count) & mask; }
        bool recentlyZero (int count) const noexcept;
        float behind (int k) const noexcept { return data[(size_t) ((write - 1 - k) & mask)]; }
        float readLinear (float d) const noexcept
        {
            const int i = (int) d;
            return readAt (i, d - (float) i);
        }
        // readLinear (d) with d split into its whole part i and its fraction f.
        float readAt (int i, float f) const noexcept
        {
            const float a = behind (i);
            return a + (behind (i + 1) - a) * f;
        }

        // 4-point Catmull-Rom between the samples i and i + 1 behind the newest.
        float readCubic (float d) const noexcept
        {
            const int i = (int) d;
            const float f = d - (float) i;
            const float p0 = behind (i - 1), p1 = behind (i), p2 = behind (i + 1), p3 = behind (i + 2);
            return p1 + f * (0.5f * (p2 - p0) + f * ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) + f * (1.5f * (p1 - p2) + 0.5f * (p3 - p0))));
        }
    };

    struct Allpass
    {
        Line line;
        float delay = 0.0f;

        float process (float x, float g, float distance) noexcept
        {
            const int i = (int) distance;
            return processAt (x, g, i, distance - (float) i);
        }
        float processAt (float x, float g, int i, float f) noexcept
        {
            const float xd = line.readAt (i, f);
            const float w = x + g * xd;
            line.push (w);
            return xd - g * w;
        }
    };

private:
    // One rotating unit vector per network line, kept as arrays so a sample's
    // eight rotations run side by side (32-byte aligned for eight-lane loads).
    struct PhasorBank
    {
        alignas (32) float c[8] {};
        alignas (32) float s[8] {};
        alignas (32) float cw[8] {};
        alignas (32) float sw[8] {};

        void rotate() noexcept
        {
            for (int i = 0; i < 8; ++i)
            {
                const float nc = c[i] * cw[i] - s[i] * sw[i];
                s[i] = c[i] * sw[i] + s[i] * cw[i];
                c[i] = nc;
            }
        }
        void renormalise() noexcept;
    };

    // Slow random wander per network line.
    struct DriftBank
    {
        alignas (32) float value[8] {};
        alignas (32) float target[8] {};
        alignas (32) float coefficient[8] {};
        int countdown[8] {}, period[8] {};
        juce::Random random[8];

        // Every line's walk picks a new target when its countdown runs out.
        void countDown() noexcept
        {
            for (int i = 0; i < 8; ++i)
            {
                if (countdown[i] < 2)
                {
                    countdown[i] = random[i].nextInt (period[i]) + period[i] / 2;
                    target[i] = 2.0f * random[i].nextFloat() - 1.0f;
                }
                else
                {
                    --countdown[i];
                }
            }
        }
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

    // Per-chunk constants shared by the full path and the resting path.
    struct Glides
    {
        float aSlow, aMod, aFade, ratio, shimmerWindow;
    };

    void computeChunk (const Settings& settings) noexcept;
    void layOut (int newMode, float size) noexcept;
    void runChunk (float* left, float* right, int numSamples, const Settings& settings, const Glides& g) noexcept;
    void restChunk (float* left, float* right, int numSamples, const Settings& settings, const Glides& g) noexcept;
    void skipWrites (int samples, int bloomSamples, int shimmerSamples, int diffuserCount) noexcept;
    bool filterStatesAreZero() const noexcept;
    void snapTinyStates() noexcept;
    bool storedBelowFloor() const noexcept;
    void zeroStored() noexcept;
    bool chunkStoredOnlyZeros (int numSamples) const noexcept;

    double sampleRate = 44100.0;
    Line predelayLines[2];
    Allpass diffusers[12];
    Allpass bloomAllpasses[3];
    Line lines[8];
    Allpass loopA[8];
    Allpass loopB[8];
    // 32-byte aligned for eight-lane loads.
    alignas (32) float lineDelays[8] {};
    alignas (32) float dampingStates[8] {};
    alignas (32) float lowCutStates[8] {};
    PhasorBank phasorA, phasorB;
    DriftBank drift;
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

    // Samples for which nothing but zeros went into any line; once it covers the
    // longest line and every filter state is zero, the whole reverb is silent.
    int silentRun = 0;
    int longestLine = 0;
    bool rested = false;
    bool alwaysFullPath = false;

    ChunkState chunk {};
};
} // namespace twk::space
