#pragma once

#include <array>

namespace mlx
{
// The chord the audio thread published last, as one whole: root, note count and the
// eight note slots (-1 beyond the count).
struct ChordFeedback
{
    int root = 57;
    int count = 0;
    std::array<int, 8> notes {};
};
} // namespace mlx
