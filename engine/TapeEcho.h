#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

#include "core/Params.h"

// Tempo-synced three-head tape echo: mono in, stereo out. The echo send pair is
// replaced by the wet signal; the saturating write keeps feedback up to 110 % bounded.
namespace mlx
{
// Quarter notes per "echo_time" choice.
const std::array<float, 8>& echoTimeBeats();
} // namespace mlx

namespace mlx::fx
{
class TapeEcho
{
public:
    // Raw parameter values, as in the parameter snapshot.
    struct Settings
    {
        float send = 30.0f;     // "echo_send" %
        float time = 3.0f;      // "echo_time" choice
        float heads = 0.0f;     // "echo_heads" choice
        float feedback = 45.0f; // "echo_feedback" %
        float tone = 45.0f;     // "echo_tone" %
        float wow = 35.0f;      // "echo_wow" %
        float width = 60.0f;    // "echo_width" %
    };

    static Settings settingsFrom (const mlx::ParamValues& snapshot) noexcept;

    void prepare (double sampleRate);

    // In place on the echo send pair; bpm is the chunk's tempo.
    void process (float* left, float* right, int numSamples, const Settings& settings, double bpm) noexcept;

    int tapeSize() const noexcept { return mask + 1; }

    // True when the last chunk found the whole echo silent and only advanced what
    // moves without signal (glides, wow and flutter, drift, the tape position).
    bool lastChunkRested() const noexcept { return rested; }

    // Tests compare the resting shortcut against the full path with this on.
    void setAlwaysFullPath (bool on) noexcept { alwaysFullPath = on; }

private:
    bool filterStatesAreZero() const noexcept;
    void snapTinyStates() noexcept;

    double sampleRate = 44100.0;
    float maxTime = 2.5f;
    std::vector<float> tape; // the first three samples are repeated past the end for wrap-free reads
    int mask = 0;
    float rotation1[2] { 1.0f, 0.0f }, rotation2[2] { 1.0f, 0.0f }, rotation3[2] { 1.0f, 0.0f };
    float driftCoef = 0.0f;
    int driftPeriod = 1;
    juce::Random random { 7 };

    // Everything that moves from sample to sample; process works on a local copy of it
    // for the chunk, so it stays in registers.
    struct Running
    {
        int writeIndex = 0;
        float phasor1[2] { 1.0f, 0.0f }, phasor2[2] { 1.0f, 0.0f }, phasor3[2] { 1.0f, 0.0f };
        float drift = 0.0f, driftTarget = 0.0f;
        int driftCountdown = 0;
        float time = -1.0f; // seconds; below 0 until the first chunk snaps it
        float feedback = 0.0f, wow = 0.0f, width = 0.0f;
        float headGains[3] {};
        float inputLow = 0.0f;
        float writeDc = 0.0f;
        float loopTone[2] {};
        float loopBump[2] {};  // 180 Hz, 70 Hz
        float loopHigh = 0.0f; // 110 Hz lowpass, subtracted for the high-pass
        float outTone[4] {};   // left 1, right 1, left 2, right 2
        float outBump[4] {};   // 180 left, 180 right, 70 left, 70 right
    };
    Running run;
    int phasorCount = 0;

    // Samples for which only zeros went onto the tape; once it covers the whole tape
    // and every filter state is zero, the echo is silent.
    int silentRun = 0;
    bool rested = false;
    bool alwaysFullPath = false;
};

// The space send pair takes its share of the echo before the reverb:
// space := space x "space_send" % + echo x "echo_to_space" %.
void feedSpaceSend (float* spaceLeft, float* spaceRight, const float* echoLeft, const float* echoRight,
                    int numSamples, float spaceSendParam, float echoToSpaceParam) noexcept;
} // namespace mlx::fx
