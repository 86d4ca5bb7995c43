#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

#include "engine/ForceInline.h"
#include "engine/SpaceVoicing.h"

// Everything the space reverb keeps from sample to sample, and what it fixes per chunk.
// The per-sample stages (engine/kernels/SpaceStages.h) work on it; SpaceReverb owns it.
namespace twk::space
{
// Per-chunk settings, already rounded and clamped from the parameter snapshot.
struct SpaceSettings
{
    int mode = 1;             // "space_mode" 0..5
    float size = 0.6f;        // "space_size" as 0..1
    float decay = 4.5f;       // "space_decay" seconds, 0.1..60
    float predelayMs = 20.0f; // "space_predelay"
    float tone = 0.45f;       // "space_tone" as 0..1
    float mod = 0.5f;         // "space_mod" as a fraction
    int vintage = 0;          // "space_vintage" 0..3
};

// A delay line of power-of-two size: reads count back from the newest sample. The first
// samples are repeated past the end, so the neighbours a read takes (two for a linear
// read, four for a cubic one) always lie side by side, without a wrap test.
struct DelayLine
{
    static constexpr int mirrored = 3;

    std::vector<float> data; // size + mirrored
    int mask = 0;
    int write = 0;

    void allocate (double seconds, double sampleRate);
    void clear() noexcept;
    MLX_FORCE_INLINE void push (float x) noexcept
    {
        data[(size_t) write] = x;
        if (write < mirrored)
            data[(size_t) (mask + 1 + write)] = x;
        write = (write + 1) & mask;
    }
    void skip (int count) noexcept { write = (write + count) & mask; }
    bool recentlyZero (int count) const noexcept;
    MLX_FORCE_INLINE float behind (int k) const noexcept { return data[(size_t) ((write - 1 - k) & mask)]; }
    // Linear read k + f samples behind the newest.
    MLX_FORCE_INLINE float readAt (int k, float f) const noexcept
    {
        const float* older = data.data() + ((write - 2 - k) & mask);
        const float a = older[1];
        return a + (older[0] - a) * f;
    }
    MLX_FORCE_INLINE float readLinear (float d) const noexcept
    {
        const int k = (int) d;
        return readAt (k, d - (float) k);
    }
};

// A delay line in a Schroeder allpass, with its (glided) delay in samples.
struct Allpass
{
    DelayLine line;
    float delay = 0.0f;

    MLX_FORCE_INLINE float processAt (float x, float g, int k, float f) noexcept
    {
        const float xd = line.readAt (k, f);
        const float w = x + g * xd;
        line.push (w);
        return xd - g * w;
    }
    MLX_FORCE_INLINE float process (float x, float g, float distance) noexcept
    {
        const int k = (int) distance;
        return processAt (x, g, k, distance - (float) k);
    }
};

// One rotating unit vector per network line, side by side (aligned for eight lanes).
struct PhasorBank
{
    alignas (32) float c[8] {};
    alignas (32) float s[8] {};
    alignas (32) float cw[8] {};
    alignas (32) float sw[8] {};

    MLX_FORCE_INLINE void rotate() noexcept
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
    alignas (32) int countdown[8] {};
    int period[8] {};
    juce::Random random[8];

    // Every line's walk picks a new target when its countdown runs out.
    MLX_FORCE_INLINE void countDown() noexcept
    {
        // Mostly every walk just counts down: one step for all eight.
        bool due = false;
        for (int i = 0; i < 8; ++i)
            due |= countdown[i] < 2;
        if (! due)
        {
            for (int i = 0; i < 8; ++i)
                --countdown[i];
            return;
        }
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

// Delays in samples for one mode, size and sample rate; the network's layout and the
// targets its glides follow both come from here.
struct SpaceDelays
{
    float lines[8], loopA[8], loopB[8];
    float diffusers[12]; // six left, then six right
    float bloom[3];
    float earlyLeft[12], earlyRight[12];
};

// The size factor 0.55..1.45 of a "space_size" fraction.
float sizeFactor (float size) noexcept;

// v's delays at size factor s and k samples per ms; early tap times (ms) as laid out.
SpaceDelays delaysFor (const Voicing& v, float s, float k, const std::array<float, 12>& earlyMsLeft,
                       const std::array<float, 12>& earlyMsRight) noexcept;

// Quantities fixed for a chunk (and refreshed when a mode starts inside one).
struct SpaceChunk
{
    float aInHp, aTone, aVintage, aLowCut, aOutHp, aShimmerHp, aShimmerLp;
    SpaceDelays targets;
    float damping[8], lineGain[8];
    float modDepth; // ms depth x wobble in samples, before the modulation amount
};

// Per-chunk constants shared by the full path and the resting path.
struct SpaceGlides
{
    float aSlow, aMod, aFade, ratio, shimmerWindow;
};

struct SpaceState
{
    double sampleRate = 44100.0;
    DelayLine predelayLines[2];
    Allpass diffusers[12]; // six left, then six right
    Allpass bloomAllpasses[3];
    DelayLine lines[8];
    Allpass loopA[8];
    Allpass loopB[8];
    alignas (32) float lineDelays[8] {};
    alignas (32) float dampingStates[8] {};
    alignas (32) float lowCutStates[8] {};
    PhasorBank phasorA, phasorB;
    DriftBank drift;
    Allpass outputDiffusers[4]; // left, left, right, right
    std::array<float, 12> earlyTimeL {}, earlyTimeR {};
    std::array<float, 12> earlyGainL {}, earlyGainR {};
    DelayLine shimmerLine;
    float shimmerPhase = 0.0f, shimmerHpState = 0.0f, shimmerLpState = 0.0f, shimmerValue = 0.0f;
    float vintageIn[4] {};
    float vintageOut[4] {};
    float holdPhase = 0.0f;
    float held[2] {};
    float predelay = 0.0f;
    float modulation = 0.0f, shimmerAmount = 0.0f, bloomAmount = 0.0f, earlyLevel = 0.0f;
    float fade = 1.0f;
    float inputStates[4] {}; // high-pass left, right, lowpass left, right
    float outHpStates[2] {};
    int mode = -1;
    int phasorCount = 0;
    bool started = false;

    SpaceChunk chunk {};

    // Clears the network and lays it out for a mode and size (SpaceReverb.cpp).
    void layOut (int newMode, float size) noexcept;
    // Fixes the chunk's coefficients and glide targets for the mode now laid out.
    void computeChunk (const SpaceSettings& settings) noexcept;
};
} // namespace twk::space
