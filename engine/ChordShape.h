#pragma once

#include "core/ParamValues.h"

namespace mlx
{
// How a chord is built from its root, from the chord parameters of a block.
struct ChordShape
{
    int type = 1;
    int voicing = 0;      // NATURAL, CLOSE, DROP 2, OPEN, WIDE
    int inversion = 0;    // 0..4
    int octave = 0;       // -2..2
    int lowRoot = 0;      // OFF, -1 OCT, -2 OCT
    float strumMs = 0.0f; // 0..120
    float human = 0.2f;   // 0..1

    static ChordShape from (const ParamValues& snapshot) noexcept;
};
} // namespace mlx
