/*
 * Converts a block's parameter values into the synth's units: percentages become fractions and
 * choices whole numbers, while times and the cutoff pass unchanged.
 */
#include "engine/SynthSettings.h"

#include "core/ParamIndex.h"

#include <juce_core/juce_core.h>

namespace mlx
{
SynthSettings SynthSettings::from (const ParamValues& p) noexcept
{
    // Rounds instead of truncating, so a choice that arrives as 2.9999 is still 3.
    const auto choice = [&p] (int index) { return juce::roundToInt (p[(size_t) index]); };

    SynthSettings s;
    s.source = choice (pSource);
    s.color = p[pColor] * 0.01f;
    s.detune = p[pDetune] * 0.01f;
    s.noise = p[pNoise] * 0.01f;
    s.drift = p[pDrift] * 0.01f;
    s.width = p[pWidth] * 0.01f;
    s.filterType = choice (pFilterType);
    s.character = choice (pFilterCharacter);
    // A switch held as a float; 0.5 itself counts as off.
    s.fat = p[pFat] > 0.5f;
    s.cutoffHz = p[pCutoff];
    s.resonance = p[pResonance] * 0.01f;
    s.envAmount = p[pEnvAmount] * 0.01f;
    s.filterDecayMs = p[pSnap];
    s.attackMs = p[pAttack];
    s.decayMs = p[pDecay];
    s.sustain = p[pSustain] * 0.01f;
    s.releaseMs = p[pRelease];
    s.glideMs = p[pGlide];
    s.velocityAmount = p[pVelocity] * 0.01f;
    s.playMode = choice (pPlayMode);
    return s;
}
} // namespace mlx
