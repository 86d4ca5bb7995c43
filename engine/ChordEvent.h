#pragma once

namespace mlx
{
// One chord trigger: a key press or a sequencer step.
struct ChordEvent
{
    int id = 0;               // the key for played chords, 1000 + counter for steps
    int root = 60;
    float velocity = 1.0f;    // 0..1
    float cutoffOffset = 0.0f; // semitones
    float echoSend = 1.0f;
    float spaceSend = 1.0f;
    int gateSamples = -1;     // 0 or less: held until released from outside
};
} // namespace mlx
