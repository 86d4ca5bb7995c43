/*
 * Runs the tape echo chunk by chunk: settings and tempo become targets, pans and coefficients in
 * an EchoChunk, and a kernel then moves the shared EchoState through the samples. prepare has to
 * come first, since it sizes the tape and marks the running state as not yet started. process
 * chooses between the full kernel and a cheaper resting one, judged by how long only zeros have
 * been written and whether the filters hold exact zeros. The space send mix at the end is separate
 * and keeps no state.
 */
#include "engine/TapeEcho.h"

#include "core/ParamIndex.h"
#include "engine/FxShape.h"

namespace mlx
{
const std::array<float, 8>& echoTimeBeats()
{
    // The order is by choice number, not length: choice 3 is 0.75 beats and choice 4 the shorter
    // 2/3.
    static const std::array<float, 8> beats { 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 2.0f / 3.0f, 1.0f, 1.5f, 2.0f };
    return beats;
}
} // namespace mlx

namespace mlx::fx
{
namespace
{
// Bit j switches head j + 1 on, by "echo_heads" choice.
constexpr int headMasks[7] { 1, 2, 4, 3, 6, 5, 7 };

// Stores the cosine and sine of one sample's angle, so that moveOneSample turns a phasor by
// multiplication alone, without trigonometry per sample.
void setRotation (float* rotation, double w)
{
    rotation[0] = (float) std::cos (w);
    rotation[1] = (float) std::sin (w);
}

// Repeated rotation in float lets the length creep away from 1, which would change the modulation
// depth. A length of zero or NaN fails the test and restarts the phasor at angle 0.
void renormalise (float* p) noexcept
{
    const float length = std::sqrt (p[0] * p[0] + p[1] * p[1]);
    if (length > 0.0f)
    {
        p[0] /= length;
        p[1] /= length;
    }
    else
    {
        p[0] = 1.0f;
        p[1] = 0.0f;
    }
}
} // namespace

TapeEcho::Settings TapeEcho::settingsFrom (const mlx::ParamValues& p) noexcept
{
    return { p[mlx::pEchoSend], p[mlx::pEchoTime], p[mlx::pEchoHeads], p[mlx::pEchoFeedback],
             p[mlx::pEchoTone], p[mlx::pEchoWow], p[mlx::pEchoWidth] };
}

void TapeEcho::prepare (double newSampleRate)
{
    auto& e = state;
    e.sampleRate = newSampleRate;

    const int size = lineSize (echo::tapeSeconds, newSampleRate, echo::tapeMargin);
    e.tape.allocate (size + 3);
    e.mask = size - 1;

    // Resets time to -1, which makes the next process call snap to its targets. The flutter start
    // phases have to follow, as this assignment overwrites them.
    e.run = EchoState::Running {};
    e.run.phasor2[0] = echo::flutterStart[0];
    e.run.phasor2[1] = echo::flutterStart[1];
    e.run.phasor3[0] = echo::flutterFastStart[0];
    e.run.phasor3[1] = echo::flutterFastStart[1];
    setRotation (e.rotation1, echo::wowRadians / newSampleRate);
    setRotation (e.rotation2, echo::flutterRadians / newSampleRate);
    setRotation (e.rotation3, echo::flutterFastRadians / newSampleRate);

    // The fixed seed gives the same drift sequence after every prepare.
    e.random = DriftRandom { 7 };
    e.driftPeriod = juce::jmax (1, (int) (newSampleRate / echo::driftRate));
    e.driftCoef = (float) (1.0 - std::exp (-1.0 / (echo::driftSmoothingSeconds * newSampleRate)));
    phasorCount = 0;
    // A full count lets the echo rest from the very first silent chunk.
    silentRun = size; // freshly zeroed
    rested = false;
}

// Compares with exact zero, which decaying filters reach in practice only because snapTinyStates
// flushes their tails after each chunk.
bool TapeEcho::filterStatesAreZero() const noexcept
{
    const auto& r = state.run;
    bool any = r.inputLow != 0.0f || r.writeDc != 0.0f || r.loopHigh != 0.0f;
    for (int j = 0; j < 2; ++j)
        any = any || r.loopTone[j] != 0.0f || r.loopBump[j] != 0.0f;
    for (int j = 0; j < 4; ++j)
        any = any || r.outTone[j] != 0.0f || r.outBump[j] != 0.0f;
    return ! any;
}

// Once per chunk: lets dead tails reach exact zero (see tailFloor).
void TapeEcho::snapTinyStates() noexcept
{
    auto& r = state.run;
    snapTiny (r.inputLow);
    snapTiny (r.writeDc);
    snapTiny (r.loopHigh);
    snapTiny (r.loopTone, 2);
    snapTiny (r.loopBump, 2);
    snapTiny (r.outTone, 4);
    snapTiny (r.outBump, 4);
}

void TapeEcho::process (float* left, float* right, int numSamples, const Settings& s, double bpm) noexcept
{
    const bool inputSilent = kernels->echoInput (left, right, numSamples, s.send * 0.01f);

    EchoChunk c;
    const int timeIndex = juce::jlimit (0, 7, roundChoice (s.time));
    // Beats to seconds: choice 3 at 120 bpm gives 0.75 x 60 / 120 = 0.375 s.
    c.targetTime = (float) (echoTimeBeats()[(size_t) timeIndex] * 60.0 / bpm);
    c.targetTime = juce::jmin (echo::maxTimeSeconds, c.targetTime); // a bad tempo (NaN, infinite) lands on the cap
    if (c.targetTime < echo::minTimeSeconds)
        c.targetTime = echo::minTimeSeconds;

    // Choice 3 gives mask 3, heads 1 and 2. No mask is 0, so the count below is at least 1 and the
    // division is defined.
    const int headMask = juce::jlimit (1, 7, headMasks[juce::jlimit (0, 6, roundChoice (s.heads))]);
    int count = 0;
    for (int j = 0; j < 3; ++j)
        count += (headMask >> j) & 1;
    // Equal power across heads: one plays at 1, two at about 0.707 each, three at about 0.577.
    const float g = 1.0f / std::sqrt ((float) count);
    for (int j = 0; j < 3; ++j)
        c.targetGains[j] = ((headMask >> j) & 1) != 0 ? g : 0.0f;

    c.targetFeedback = s.feedback * 0.01f;
    const float targetTone = s.tone * 0.01f;
    c.targetWow = s.wow * 0.01f;
    c.targetWidth = s.width * 0.01f;

    auto& r0 = state.run;
    // First chunk after prepare: start on the targets instead of gliding up from zero. The floor
    // on targetTime keeps time positive afterwards, so this runs once.
    if (r0.time < 0.0f)
    {
        r0.time = c.targetTime;
        r0.feedback = c.targetFeedback;
        r0.wow = c.targetWow;
        r0.width = c.targetWidth;
        for (int j = 0; j < 3; ++j)
            r0.headGains[j] = c.targetGains[j];
    }

    constexpr float quarterPi = juce::MathConstants<float>::pi * 0.25f;
    // Heads 1 and 2 move apart to left and right while head 3 stays central. At width 60 % the
    // spread is 0.36, so head 1 sits at 0.64 x 45 = 28.8 degrees, with gains of about 1.24 left
    // and 0.68 right.
    const float spread = juce::jlimit (0.0f, 1.0f, c.targetWidth) * echo::panSpread;
    const float angles[3] { (1.0f - spread) * quarterPi, (1.0f + spread) * quarterPi, quarterPi };
    for (int j = 0; j < 3; ++j)
    {
        c.panL[j] = juce::MathConstants<float>::sqrt2 * std::cos (angles[j]);
        c.panR[j] = juce::MathConstants<float>::sqrt2 * std::sin (angles[j]);
    }

    c.sr = (float) state.sampleRate;
    const float tc = juce::jlimit (0.0f, 1.0f, targetTone);
    c.aTone = cornerCoef (echo::toneBaseHz + echo::toneSpanHz * tc * tc, c.sr);
    c.aSet = glideCoef (echo::settingGlideSeconds, c.sr);
    c.aTime = glideCoef (echo::timeGlideSeconds, c.sr);
    c.aHead = glideCoef (echo::headGlideSeconds, c.sr);
    c.a45 = cornerCoef (echo::inputHighPassHz, c.sr);
    c.a8 = cornerCoef (echo::writeDcHz, c.sr);
    c.a110 = cornerCoef (echo::loopHighPassHz, c.sr);
    c.a180 = cornerCoef (echo::bumpHighHz, c.sr);
    c.a70 = cornerCoef (echo::bumpLowHz, c.sr);
    c.maxDistance = (float) (state.mask - echo::readMargin);
    c.shapedBias = shape (echo::writeBias);

    // A silent tape and silent filters with silent input give exactly zero output and
    // write zeros, so only what moves regardless of signal needs advancing.
    const int size = state.mask + 1;
    // Silent input alone is not enough, because older sound may still lie anywhere on the tape;
    // the zeros must span its whole length.
    rested = inputSilent && ! alwaysFullPath && silentRun >= size && filterStatesAreZero();
    if (rested)
    {
        kernels->restEcho (state, c, left, right, numSamples);
    }
    else
    {
        kernels->runEcho (state, c, left, right, numSamples);
        // Feedback can write sound even under silent input, so the samples just written are read
        // back, newest first. The mask wraps indices that fall below zero.
        bool stillSilent = inputSilent;
        const float* t = state.tape.data;
        for (int k = 0; k < std::min (numSamples, size) && stillSilent; ++k)
            stillSilent = t[(state.run.writeIndex - 1 - k) & state.mask] == 0.0f;
        // One nonzero sample restarts the count; the cap at the tape size keeps it from
        // overflowing.
        silentRun = stillSilent ? std::min (size, silentRun + numSamples) : 0;
    }
    // After either path, so resting and full renders stay identical.
    snapTinyStates();

    // Counted on both paths, since the phasors turn while resting too.
    phasorCount += numSamples;
    if (phasorCount > 4096)
    {
        phasorCount = 0;
        renormalise (state.run.phasor1);
        renormalise (state.run.phasor2);
        renormalise (state.run.phasor3);
    }
}

// Looks up the host's kernels and forwards to the overload below.
void feedSpaceSend (float* spaceLeft, float* spaceRight, const float* echoLeft, const float* echoRight,
                    int numSamples, float spaceSendParam, float echoToSpaceParam) noexcept
{
    feedSpaceSend (mlx::kernelsFor (mlx::simd::hostLevel()), spaceLeft, spaceRight, echoLeft, echoRight, numSamples,
                   spaceSendParam, echoToSpaceParam);
}

void feedSpaceSend (const mlx::Kernels& kernels, float* spaceLeft, float* spaceRight, const float* echoLeft,
                    const float* echoRight, int numSamples, float spaceSendParam, float echoToSpaceParam) noexcept
{
    kernels.mixSpaceSend (spaceLeft, spaceRight, echoLeft, echoRight, numSamples, spaceSendParam * 0.01f,
                           echoToSpaceParam * 0.01f);
}
} // namespace mlx::fx
