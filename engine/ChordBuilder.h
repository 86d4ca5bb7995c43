#pragma once

#include "engine/ChordEvent.h"
#include "engine/ChordShape.h"

#include <array>

namespace mlx
{
// The notes of one chord, ascending, with the added low root (if any) first.
struct BuiltChord
{
    std::array<int, 8> notes {};
    int count = 0;
    int lowRootIndex = -1;
};

// Chord type, voicing, inversion, octave and low root applied to a root note.
// Notes stay within 12..120, so every one is a valid MIDI note.
BuiltChord buildChord (const ChordShape& shape, int root) noexcept;
} // namespace mlx
