#pragma once

#include <array>

#include "core/ParamValues.h"
#include "engine/DriftRandom.h"
#include "engine/ForceInline.h"
#include "engine/Kernels.h"
#include "engine/SampleMemory.h"
#include "engine/simd/Target.h"

// Tempo-synced three-head tape echo: mono in, stereo out. The echo send pair is
// replaced by the wet signal; the saturating write keeps feedback up to 110 % bounded.
namespace mlx
{
// Quarter notes per "echo_time" choice.
const std::array<float, 8>& echoTimeBeats();
} // namespace mlx

namespace mlx::fx
{
// The echo's fixed numbers, named by what they do.
namespace echo
{
constexpr float maxTimeSeconds = 2.5f;
// Head 3 reads three times the longest echo time, plus wow, width and margin.
constexpr double tapeSeconds = 7.755;
constexpr int tapeMargin = 72;
// Reads stay this many samples inside the tape.
constexpr int readMargin = 6;
constexpr float minTimeSeconds = 0.01f;
// Wow at 0.55 Hz and flutter at 1.13 and 6.3 Hz (radians per second), starting at these
// phases; with the drift, their depths as a share of the delay at full wow.
constexpr double wowRadians = 3.4557521, flutterRadians = 7.1, flutterFastRadians = 39.584068;
constexpr float flutterStart[2] { 0.2674989f, 0.9635582f };     // 1.3 rad
constexpr float flutterFastStart[2] { 0.9210610f, 0.3894183f }; // 0.4 rad
constexpr float wowDepth = 0.004f, flutterDepth = 0.0018f, driftDepth = 0.0028f, flutterFastDepth = 0.0006f;
// The drift wanders to a new target every 0.7 to 2.1 s, smoothed over 0.714 s.
constexpr double driftRate = 0.7, driftSmoothingSeconds = 0.7142857;
// Width: the right channel reads up to 6 ms later, sqrt (head) times as much per head;
// the heads spread over 0.6 of the quarter circle.
constexpr float widthSeconds = 0.006f, widthOffsetMin = 0.5f, panSpread = 0.6f;
// A head quieter than this is skipped.
constexpr float headSilent = 0.00001f;
// Tone corner 2.2 kHz + 6.8 kHz x tone squared; the bump between the 70 and 180 Hz
// lowpasses; the loop high-pass and the input high-pass; the write's DC blocker.
constexpr float toneBaseHz = 2200.0f, toneSpanHz = 6800.0f;
constexpr float bumpHighHz = 180.0f, bumpLowHz = 70.0f, bumpGain = 0.45f;
constexpr float loopHighPassHz = 110.0f, inputHighPassHz = 45.0f, writeDcHz = 8.0f;
// Glides: settings, echo time (a tape speed change), head gains.
constexpr float settingGlideSeconds = 0.03f, timeGlideSeconds = 0.35f, headGlideSeconds = 0.02f;
// The write saturates 1.25 v + 0.04 and scales back; the wet output is 1.2 of the heads.
constexpr float writeDrive = 1.25f, writeBias = 0.04f, outputGain = 1.2f;
} // namespace echo

// Everything the echo keeps from sample to sample; the kernel (engine/kernels)
// runs the full path over it.
struct EchoState
{
    double sampleRate = 44100.0;
    SampleMemory tape; // the first three samples are repeated past the end for wrap-free reads
    int mask = 0;
    float rotation1[2] { 1.0f, 0.0f }, rotation2[2] { 1.0f, 0.0f }, rotation3[2] { 1.0f, 0.0f };
    float driftCoef = 0.0f;
    int driftPeriod = 1;
    DriftRandom random { 7 };

    // What moves from sample to sample; a chunk works on a local copy of it, so it
    // stays in registers.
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
};

// What a chunk fixes: targets, pans and coefficients.
struct EchoChunk
{
    float targetTime, targetFeedback, targetWow, targetWidth, targetGains[3];
    float panL[3], panR[3];
    float aTone, aSet, aTime, aHead, a45, a8, a110, a180, a70;
    float sr, maxDistance, shapedBias;
};

inline namespace MLX_TARGET
{
// The random drift of wow and flutter moves one sample on.
MLX_FORCE_INLINE void moveDrift (EchoState& e, EchoState::Running& r) noexcept
{
    if (r.driftCountdown < 2)
    {
        r.driftCountdown = nextInt (e.random, e.driftPeriod) + e.driftPeriod / 2;
        r.driftTarget = 2.0f * nextFloat (e.random) - 1.0f;
    }
    else
    {
        --r.driftCountdown;
    }
    r.drift += (r.driftTarget - r.drift) * e.driftCoef;
}

// Glides, wow and flutter move one sample on whether or not the tape carries sound.
MLX_FORCE_INLINE void moveOneSample (EchoState& e, EchoState::Running& r, const EchoChunk& c) noexcept
{
    const auto rotate = [] (float* p, const float* w) MLX_INLINE_LAMBDA {
        const float cosine = p[0] * w[0] - p[1] * w[1];
        const float sine = p[0] * w[1] + p[1] * w[0];
        p[0] = cosine;
        p[1] = sine;
    };
    r.feedback += (c.targetFeedback - r.feedback) * (1.0f - c.aSet);
    r.wow += (c.targetWow - r.wow) * (1.0f - c.aSet);
    r.width += (c.targetWidth - r.width) * (1.0f - c.aSet);
    r.time += (c.targetTime - r.time) * (1.0f - c.aTime);
    for (int j = 0; j < 3; ++j)
        r.headGains[j] += (c.targetGains[j] - r.headGains[j]) * (1.0f - c.aHead);

    rotate (r.phasor1, e.rotation1);
    rotate (r.phasor2, e.rotation2);
    moveDrift (e, r);
    rotate (r.phasor3, e.rotation3);
}
} // namespace MLX_TARGET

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

    // prepareToPlay: which copy of the vector kernels runs the tape.
    void setKernels (const mlx::Kernels& k) noexcept { kernels = &k; }

    // In place on the echo send pair; bpm is the chunk's tempo.
    void process (float* left, float* right, int numSamples, const Settings& settings, double bpm) noexcept;

    int tapeSize() const noexcept { return state.mask + 1; }

    // True when the last chunk found the whole echo silent and only advanced what
    // moves without signal (glides, wow and flutter, drift, the tape position).
    bool lastChunkRested() const noexcept { return rested; }

    // Tests compare the resting shortcut against the full path with this on.
    void setAlwaysFullPath (bool on) noexcept { alwaysFullPath = on; }

private:
    bool filterStatesAreZero() const noexcept;
    void snapTinyStates() noexcept;

    EchoState state;
    const mlx::Kernels* kernels = &mlx::kernelsFor (mlx::simd::hostLevel());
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
// The same with a given copy of the vector kernels.
void feedSpaceSend (const mlx::Kernels& kernels, float* spaceLeft, float* spaceRight, const float* echoLeft,
                    const float* echoRight, int numSamples, float spaceSendParam, float echoToSpaceParam) noexcept;
} // namespace mlx::fx
