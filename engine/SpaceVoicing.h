#pragma once

#include <array>

// The constants behind the six space modes and the vintage degradation.
namespace twk::space
{
// Times in ms at size factor 1, frequencies in Hz.
struct Voicing
{
    float lines[8];      // network line delays
    float loopDelays[8]; // loop allpass A delays, one per line
    float loopCoef;      // loop allpass coefficient
    int diffusers;       // number of input diffusers in use
    float diffDelays[6]; // input diffuser delays
    float diffCoef;      // input diffuser coefficient
    float inputHighPass; // input high-pass corner
    float lowDecay;      // low-frequency decay factor
    float highDecay;     // high-frequency decay factor
    float modDepthMs;    // line modulation depth
    float bloom;         // bloom amount
    float shimmer;       // shimmer amount
    float early;         // early reflection level
    float earlyFirst;    // earliest early tap
    float earlyLast;     // latest early tap
};

// Row of a mode; the mode is clamped to 0..5.
const Voicing& voicingFor (int mode);

// Per-line modulation rates in Hz.
const std::array<float, 8>& rateA();
const std::array<float, 8>& rateB();

// Vintage tables by "space_vintage" 0..3.
const std::array<float, 4>& vintageBandwidth();
const std::array<float, 4>& vintageRate();
const std::array<int, 4>& vintageBits();
const std::array<float, 4>& vintageDark();
const std::array<float, 4>& vintageWobble();
} // namespace twk::space
