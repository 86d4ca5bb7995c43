#pragma once

#include "engine/SynthSlices.h"

namespace mlx
{
// One voice's amplitude and filter envelopes over a slice, and what they came to.
struct EnvelopeRun
{
    SynthVoice* voice = nullptr;
    float* amp = nullptr;                 // the slice's amplitude buffer
    int from = 0, count = 0;              // sound may start at from; the slice ends at count
    float filterEnvAt[synthMaxBlocks] {}; // the filter envelope as each control block begins
    int blocks = 0;                       // control blocks the voice reached
    int to = 0;                           // end of its sound within the slice
    int releasedAt = -1;                  // sample where its gate ran out, or -1
};

struct EnvelopeSteps
{
    float attackStep, sustain, decayStep, releaseCoef, filterCoef;
};

// The envelopes depend on nothing but themselves, so they run before the control
// blocks that read them. They touch only the voices' envelope fields (level, stage,
// gate, releasing, filter envelope, active). One voice alone; the kernels
// (engine/kernels) run the same steps for four or eight voices side by side.
void runEnvelope (EnvelopeRun& run, const EnvelopeSteps& steps) noexcept;
} // namespace mlx
