#pragma once

#include <juce_core/juce_core.h>

#include <array>

#include "core/Params.h"
#include "engine/Kernels.h"
#include "engine/SpaceState.h"

// The "space" reverb: a modulated 8-line feedback delay network with two allpasses
// in every loop, frequency-dependent decay, input diffusion, bloom, early
// reflections, octave-up shimmer and an optional vintage degradation. A mode change
// fades out, clears the network and fades the new mode in.
namespace twk::space
{
class SpaceReverb
{
public:
    using Settings = SpaceSettings;

    static Settings settingsFrom (const mlx::ParamValues& snapshot) noexcept;

    void prepare (double sampleRate);

    // prepareToPlay: which copy of the vector kernels runs the network.
    void setKernels (const mlx::Kernels& k) noexcept { kernels = &k; }

    // Lays the network out for the settings' mode and size and clears it.
    void startMode (const Settings& settings);

    // In place on the space send pair, which becomes the wet output.
    void process (float* left, float* right, int numSamples, const Settings& settings) noexcept;

    int currentMode() const noexcept { return state.mode; }

    // True when the last chunk found the whole reverb silent and only advanced what
    // moves without signal (glides, modulators, drift, fades, write positions).
    bool lastChunkRested() const noexcept { return rested; }

    // Tests compare the resting shortcut against the full path with this on.
    void setAlwaysFullPath (bool on) noexcept { alwaysFullPath = on; }
    // The early taps of the mode now laid out: times in ms and gains.
    std::array<float, 12> earlyTimesLeft() const noexcept { return taps (state.earlyTimeL); }
    std::array<float, 12> earlyTimesRight() const noexcept { return taps (state.earlyTimeR); }
    std::array<float, 12> earlyGainsLeft() const noexcept { return taps (state.earlyGainL); }
    std::array<float, 12> earlyGainsRight() const noexcept { return taps (state.earlyGainR); }

private:
    static std::array<float, 12> taps (const float (&values)[12]) noexcept;
    bool filterStatesAreZero() const noexcept;
    void snapTinyStates() noexcept;
    bool scanBelowFloor (int budget) noexcept;
    void zeroStored() noexcept;
    bool chunkStoredOnlyZeros (int numSamples) const noexcept;

    SpaceState state;
    const mlx::Kernels* kernels = &mlx::kernelsFor (mlx::simd::hostLevel());

    // Samples for which nothing but zeros went into any line; once it covers the
    // longest line and every filter state is zero, the whole reverb is silent.
    int silentRun = 0;
    int longestLine = 0;
    bool rested = false;
    bool alwaysFullPath = false;

    // How far the scan for a tail under the floor has come (lines, then samples).
    int scanLine = 0;
    int scanSample = 0;
};
} // namespace twk::space
