#pragma once

#include <cstdint>

namespace mlx
{
// Samples a render call of the synth covers at most.
inline constexpr int synthMaxSlice = 64;

// One voice of the synth, plain data: the synth starts and allocates voices, the
// vector kernels (engine/kernels) step their envelopes, sources and filters lane by
// lane. Apart from engine/Synth.h so that the kernels compile no framework header.
struct SynthVoice
{
    enum Stage { attackStage = 0, decayStage = 1, releaseStage = 2 };

    bool active = false;
    bool releasing = false;
    int eventId = -1;
    int noteIndex = 0;
    int startDelay = 0;
    int gate = -1;
    std::uint64_t age = 0;
    float pitch = 60.0f;
    float targetPitch = 60.0f;
    float velocity = 1.0f;
    float humanCents = 0.0f;
    bool isLowRoot = false;
    float lowRootOffset = 0.0f;
    float panLeft = 1.0f, panRight = 1.0f;
    float cutoffOffset = 0.0f, echoSend = 1.0f, spaceSend = 1.0f;
    float gain = 0.0f;
    float phase1 = 0.0f, phase2 = 0.0f;
    float subPhase1 = 0.0f, subPhase2 = 0.0f;
    float modPhase1 = 0.0f, modPhase2 = 0.0f;
    float lfoPhase = 0.0f, lfoRate = 0.5f;
    int stage = 0;
    float level = 0.0f;
    float filterEnv = 0.0f;
    float filterAttack = 0.0f;
    float fmEnv = 0.0f, tineEnv = 0.0f, percEnv = 0.0f, clickEnv = 0.0f;
    float drift1 = 0.0f, drift2 = 0.0f;
    float driftCutoff = 0.0f;
    float driftTarget1 = 0.0f, driftTarget2 = 0.0f, driftTargetCutoff = 0.0f;
    int driftCountdown = 0;
    std::uint32_t noiseState = 1;

    // Filter state per channel; the packs make the coefficients per control block.
    float ladderState[2][4] {};
    float acidHpState[2] {};
    float acidHpCoef = 0.0f;
    float vintageState[2][2][2] {};
    float svfState[2][2][2] {};

    float fatLow[2] {};
    float formantState[3][2] {};

    int reportedNote = -1; // note whose note-on went out
    int pendingNote = -1;  // note-on due when the voice starts sounding
    float pendingVelocity = 0.0f;

    void clearFilterStates() noexcept;
};
} // namespace mlx
