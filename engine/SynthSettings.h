#pragma once

#include "core/ParamValues.h"

namespace mlx
{
// The sound settings the synth reads at every start and render; the member
// initialisers equal the parameter defaults.
struct SynthSettings
{
    enum Source { analog = 0, pulse, organ, keys, glass, vox };
    enum FilterType { lp24 = 0, lp12, band, high };
    enum Character { clean = 0, ladder, acid, vintage };
    enum PlayMode { poly = 0, mono, legato };

    int source = analog;        // other values sound as ANALOG
    float color = 0.3f;
    float detune = 0.3f;
    float noise = 0.0f;
    float drift = 0.35f;
    float width = 0.6f;
    int filterType = lp24;
    int character = ladder;
    bool fat = false;
    float cutoffHz = 1400.0f;
    float resonance = 0.25f;
    float envAmount = 0.35f;
    float filterDecayMs = 220.0f;
    float attackMs = 2.0f;
    float decayMs = 450.0f;
    float sustain = 0.35f;
    float releaseMs = 350.0f;
    float glideMs = 0.0f;       // glide is on above 0.5
    float velocityAmount = 0.6f;
    int playMode = poly;
    float move = 0.0f;          // cutoff modulation, semitones
    float pitchBend = 0.0f;     // semitones
    float modWheel = 0.0f;

    // The sound parameters of a block; move, bend and wheel stay 0 (they are the
    // performance's, not the snapshot's).
    static SynthSettings from (const ParamValues& snapshot) noexcept;
};
} // namespace mlx
