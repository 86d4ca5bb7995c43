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

// How a chord is built from its root; filled from the chord parameters every block.
struct ChordShape
{
    int type = 1;
    int voicing = 0;      // NATURAL, CLOSE, DROP 2, OPEN, WIDE
    int inversion = 0;    // 0..4
    int octave = 0;       // -2..2
    int lowRoot = 0;      // OFF, -1 OCT, -2 OCT
    float strumMs = 0.0f; // 0..120
    float human = 0.2f;   // 0..1
};
} // namespace mlx
