/*
 * Reads the chord parameters from one block's snapshot, rounding the choices to whole numbers
 * because the snapshot holds floats.
 */
#include "engine/ChordShape.h"

#include "core/ParamIndex.h"

#include <juce_core/juce_core.h>

namespace mlx
{
ChordShape ChordShape::from (const ParamValues& p) noexcept
{
    ChordShape shape;
    shape.type = juce::roundToInt (p[pChord]);
    shape.voicing = juce::roundToInt (p[pVoicing]);
    shape.inversion = juce::roundToInt (p[pInversion]);
    shape.octave = juce::roundToInt (p[pOctave]);
    shape.lowRoot = juce::roundToInt (p[pLowRoot]);
    shape.strumMs = p[pStrum];
    // From percent to 0..1: 20 becomes 0.2.
    shape.human = p[pHuman] * 0.01f;
    return shape;
}
} // namespace mlx
