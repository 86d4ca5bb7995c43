#pragma once

#include "engine/Synth.h"

namespace mlx
{
// Reaches into the synth (a friend of mlx::Synth) where a test or a benchmark sets a
// scene up by hand: a voice let go or freed, the record a chord leaves behind.
struct SynthProbe
{
    static Synth::Voice& voice (Synth& s, int index) { return s.voices[(size_t) index]; }
    static void releaseVoice (Synth& s, Synth::Voice& v) { s.releaseVoice (v); }
    static int lowRootIndex (const Synth& s) { return s.lowRootIndex; }
    static int lastEventId (const Synth& s) { return s.lastEventId; }
};
} // namespace mlx
