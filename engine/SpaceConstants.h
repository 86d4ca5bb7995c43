#pragma once

// The space reverb's fixed numbers, named by what they do.
namespace twk::space
{
// Bloom allpass delays (ms at size factor 1) and their coefficient 0.45 + 0.25 x bloom.
constexpr float bloomDelaysMs[3] { 67.3f, 103.9f, 149.1f };
constexpr float bloomCoefBase = 0.45f, bloomCoefPerAmount = 0.25f;
// A channel keeps 1 - 0.6 bloom of itself and takes 0.9 bloom of the smeared mono signal.
constexpr float bloomDryLoss = 0.6f, bloomWet = 0.9f;

// Output diffusers: fixed delays (ms, not scaled by size) and coefficient.
constexpr float outputDiffuserMs[4] { 3.1f, 4.7f, 3.7f, 5.3f }; // left, left, right, right
constexpr float outputDiffuserCoef = 0.5f;

// 1 / sqrt(8): the Walsh-Hadamard feedback and the output taps keep their energy.
constexpr float invSqrt8 = 0.3535534f;
// Each line takes half the diffused input, with this sign, from the left (even lines)
// or the right (odd lines) channel.
constexpr float lineInputGain = 0.5f;
constexpr float lineInputSign[8] { 1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f };

// Line modulation: depth (0.12 + 0.88 x "space_mod") of the mode's depth, a mix of the
// two phasors and the drift; loop allpass A moves by a quarter of it.
constexpr float modDepthFloor = 0.12f, modDepthSpan = 0.88f;
constexpr float modPhasorA = 0.6f, modPhasorB = 0.15f, modDrift = 0.4f;
constexpr float loopAModShare = 0.25f;
// The network line is read this many samples further back, so the cubic read's taps
// stay behind the sample written this step.
constexpr float lineReadMargin = 2.0f;
// Loop allpass B runs at this share of the mode's loop coefficient, unmodulated.
constexpr float loopBCoefShare = 0.82f;
// Loop allpass B delay: 0.61 of allpass A's plus 0.7 ms.
constexpr float loopBDelayShare = 0.61f, loopBDelayOffsetMs = 0.7f;
// Right-channel diffusers and early taps sit this much later than the left ones.
constexpr float rightSpread = 1.07f;

// Frequency-dependent decay: the high-frequency ratio follows the tone from 0.2 to 1
// and never falls below 0.04; the line gain never reaches 1.
constexpr float toneRatioFloor = 0.2f, toneRatioSpan = 0.8f;
constexpr float decayRatioMin = 0.04f;
constexpr float lineGainMax = 0.9995f;
constexpr float dampingMax = 0.97f;
constexpr float ln10Over4 = 0.575646f;
// Tone corner 5 kHz + 13 kHz x tone; the low cut and the output high-pass (0.6 of the
// input high-pass).
constexpr float toneCornerBase = 5000.0f, toneCornerSpan = 13000.0f;
constexpr float lowCutHz = 28.0f;
constexpr float outputHighPassShare = 0.6f;

// Output gain 1.55 / sqrt(1 + decay / 6): long decays pile up more energy.
constexpr float outputGainBase = 1.55f, outputGainDecaySeconds = 6.0f;

// Pre-delay clamp (ms) and glide times (s): lengths, modulation and amounts, fade.
constexpr float maxPredelayMs = 280.0f;
constexpr float slowGlideSeconds = 0.3f, amountGlideSeconds = 0.05f, fadeGlideSeconds = 0.012f;
// Below this the old mode has faded out and the new one is laid out.
constexpr float fadeSwitchLevel = 0.002f;
// An amount (early level, bloom, shimmer) below this is off.
constexpr float amountOff = 0.001f;

// Shimmer: a 90 ms window, high-passed at 380 Hz and lowpassed at 7 kHz.
constexpr float shimmerWindowSeconds = 0.09f;
constexpr float shimmerHighPassHz = 380.0f, shimmerLowPassHz = 7000.0f;

// Early reflections: 12 taps spread by a power curve with a little jitter, each 0.82
// quieter than the one before, gains 0.6..1.
constexpr float earlySpreadPower = 1.35f, earlyJitter = 0.06f;
constexpr float earlyGainFalloff = 0.82f, earlyGainBase = 0.6f, earlyGainRandom = 0.4f;
constexpr int earlySeedBase = 777;
constexpr float earlyMix = 0.5f;

// Line sizes in seconds: each holds its longest delay at the largest size.
constexpr double predelaySeconds = 0.4, diffuserSeconds = 0.07, bloomSeconds = 0.24, lineSeconds = 0.34,
                 loopASeconds = 0.052, loopBSeconds = 0.036, outputDiffuserSeconds = 0.008, shimmerSeconds = 0.12;
// Reads stay this many samples inside a line.
constexpr int readMargin = 6;
} // namespace twk::space
