#pragma once

#include "engine/DriftRandom.h"
#include "engine/SampleMemory.h"
#include "engine/SpaceVoicing.h"

// Everything the space reverb keeps from sample to sample, and what it fixes per chunk:
// plain data, which SpaceReverb prepares and lays out and the kernel (one per
// instruction set, engine/kernels/SpaceKernel.cpp) runs over.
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

    mlx::SampleMemory samples; // size + mirrored
    int mask = 0;
    int write = 0;

    void allocate (double seconds, double sampleRate);
    void clear() noexcept;
    // Whether the newest count samples are all zero.
    bool recentlyZero (int count) const noexcept;
};

// Every delay line of the reverb. forEachLine (SpaceReverb.cpp) visits them all.
struct SpaceLines
{
    DelayLine predelay[2];   // left, right
    DelayLine diffusers[12]; // the input diffusers: six left, then six right
    DelayLine bloom[3];
    DelayLine network[8];
    DelayLine loopA[8];      // the first loop allpass of each network line
    DelayLine loopB[8];      // the second
    DelayLine output[4];     // the output diffusers: left, left, right, right
    DelayLine shimmer;
};

// Delays in samples for one mode, size and sample rate: where the lines read now
// (gliding) and where the chunk's glides head.
struct SpaceDelays
{
    alignas (32) float lines[8];
    alignas (32) float loopA[8];
    alignas (32) float loopB[8];
    float diffusers[12]; // six left, then six right
    float bloom[3];
    float earlyLeft[12], earlyRight[12];
};

// One rotating unit vector per network line, side by side (aligned for eight lanes).
struct PhasorBank
{
    alignas (32) float c[8] {};
    alignas (32) float s[8] {};
    alignas (32) float cw[8] {};
    alignas (32) float sw[8] {};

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
    mlx::DriftRandom random[8];
};

// Slots of SpaceState::filters: every recursive filter state, zero once the reverb is
// silent. Preparing, a new layout, the silence test and the snapping of dying tails go
// over these slots, so a state added here is covered by all of them.
struct Filter
{
    enum Slot : int
    {
        damping = 0,                 // 8: each network line's decay filter
        lowCut = damping + 8,        // 8: each network line's 28 Hz high-pass
        shimmerHigh = lowCut + 8,    // the shimmer's 380 Hz high-pass,
        shimmerLow,                  // its 7 kHz lowpass
        shimmerReturn,               // and the value it feeds back into the input
        networkEnd,                  // a new layout clears the slots above
        inputHigh = networkEnd,      // 2: the input high-passes, left and right
        inputLow = inputHigh + 2,    // 2: the tone lowpasses
        vintageIn = inputLow + 2,    // 4: two vintage lowpasses left, then two right
        vintageOut = vintageIn + 4,  // 4: the same at the output
        outputHigh = vintageOut + 4, // 2: the output high-passes
        held = outputHigh + 2,       // 2: the vintage sample-and-hold pair
        slots = held + 2
    };
};

// What a chunk fixes for the mode now laid out (a new layout inside the chunk refreshes
// it): coefficients, the delays the glides head for, each network line's decay.
struct ChunkCoefficients
{
    // One-pole coefficients: input high-pass, tone, vintage bandwidth, low cut, output
    // high-pass, the shimmer's high-pass and lowpass.
    float aInHp, aTone, aVintage, aLowCut, aOutHp, aShimmerHp, aShimmerLp;
    // Glide coefficients: delays and pre-delay (300 ms), modulation and the mode's amounts
    // (50 ms), the fade between modes (12 ms).
    float aSlow, aMod, aFade;
    SpaceDelays targets;
    alignas (32) float damping[8];
    alignas (32) float lineGain[8];
    float modDepth;       // ms depth x wobble in samples, before the modulation amount
    float predelayTarget; // samples
    float outputGain;
    float holdStep;       // the vintage sample-and-hold's phase step, 0 for none
    float quantiserSteps; // 0 for none
    float shimmerWindow;  // samples
};

struct SpaceState
{
    double sampleRate = 44100.0;
    SpaceLines lines;

    // What moves whether or not there is signal.
    SpaceDelays delays {};     // where the lines and allpasses read now, gliding to the targets
    float outputDelays[4] {};  // the output diffusers' fixed delays
    PhasorBank phasorA, phasorB;
    DriftBank drift;
    float predelay = 0.0f;     // glided, samples
    float modulation = 0.0f, shimmerAmount = 0.0f, bloomAmount = 0.0f, earlyLevel = 0.0f; // glided
    float fade = 1.0f;         // 0..1 output fade for mode changes
    float shimmerPhase = 0.0f;
    float holdPhase = 0.0f;

    alignas (32) float filters[Filter::slots] {};

    // The mode's layout: early taps in ms and their gains.
    float earlyTimeL[12] {}, earlyTimeR[12] {};
    float earlyGainL[12] {}, earlyGainR[12] {};
    int mode = -1;
    int phasorCount = 0;
    bool started = false;

    ChunkCoefficients chunk {};

    // Clears the network and lays it out for a mode and size (SpaceReverb.cpp).
    void layOut (int newMode, float size) noexcept;
    // Fixes the chunk's coefficients and glide targets for the mode now laid out.
    void computeChunk (const SpaceSettings& settings) noexcept;
};

// The size factor 0.55..1.45 of a "space_size" fraction.
float sizeFactor (float size) noexcept;

// v's delays at size factor s and k samples per ms; early tap times (ms) as laid out.
SpaceDelays delaysFor (const Voicing& v, float s, float k, const float* earlyMsLeft, const float* earlyMsRight) noexcept;
} // namespace twk::space
