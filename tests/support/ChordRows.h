#pragma once

#include "core/Chords.h"

namespace testing_support
{
// Row of the (skip + 1)-th chord of a family in the vocabulary, or -1.
inline int firstChordOf (mlx::Family family, int skip = 0)
{
    const auto& chords = mlx::chordTypes();
    for (size_t i = 0; i < chords.size(); ++i)
        if (chords[i].family == family && skip-- == 0)
            return (int) i;
    return -1;
}
} // namespace testing_support
