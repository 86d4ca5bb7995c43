#pragma once

#include "engine/SynthVoice.h"
#include "engine/filters/FilterSetup.h"
#include "engine/filters/StateVariable.h"

// What the synth hands its kernels: the values of a render call and each sounding voice's
// slice. The synth renders its voices in packs: each voice's control blocks and envelope
// first (Synth::render), then source and filter for four or eight voices in the lanes of
// vector registers (engine/kernels/VoicePack.h), every lane computing exactly what one
// voice alone would.
namespace mlx
{
// Control rate: glide, drift and the oscillator and filter frequencies step every 16 samples.
inline constexpr int synthControlBlock = 16;

// Everything of one render call that is the same for every voice.
struct SynthCallValues
{
    const float* sine;
    float sr;
    float halfRate;          // 0.45 x sample rate: nothing sounds above it
    float attackStep;        // 1 / attack samples
    float decayCoef, releaseCoef, filterCoef;
    float glideFactor;
    float driftSmoothing;
    float cutoffNote;
    float cutoffMax;
    float mixSide, mixScale; // width mix m and 1 / (1 + m)
    float detune;
    float noise;
    float color;
    float organLevels[7];
    float keysIndexCoef, keysTineCoef, glassIndexCoef, percCoef, clickCoef;
    float keysIndexScale, glassIndexScale; // colour part of the FM index
    float fatCoef;
    float lfoStep;           // 1 / sample rate
    filters::FilterSetup filter, lowRootFilter;
    filters::SvfCoefficients formant[3];
    float formantScale[3];   // 3 x gain x damping
};

// One control block's oscillator frequencies in Hz; the packs turn them into their
// source values (phase steps, audible partials) in lanes.
struct SourceBlock
{
    float f1, f2;
};

inline constexpr int synthMaxBlocks = synthMaxSlice / synthControlBlock;

// One voice's slice: its control blocks and envelope, then its signal through source
// and filter.
struct VoiceSlice
{
    alignas (32) float left[synthMaxSlice];
    alignas (32) float right[synthMaxSlice];
    alignas (32) float amp[synthMaxSlice];
    SourceBlock sources[synthMaxBlocks]; // one per control block from `from`
    float filterG[synthMaxBlocks];       // tan (pi cutoff / rate): the packs make the filter coefficients from it
    SynthVoice* voice;
    const filters::FilterSetup* setup;
    int from, to; // sounding samples within the slice
};
} // namespace mlx
