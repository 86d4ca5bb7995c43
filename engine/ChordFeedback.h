#pragma once

#include <array>
#include <cstddef>

namespace mlx
{
// The chord the audio thread published last, as one whole: root, note count and the
// eight note slots (-1 beyond the count).
struct ChordFeedback
{
    int root = 57;
    int count = 0;
    std::array<int, 8> notes {};

    // The first count (0..8) of notes, the slots beyond them -1.
    static ChordFeedback of (const std::array<int, 8>& notes, int count, int root) noexcept
    {
        ChordFeedback chord;
        chord.root = root;
        chord.count = count < 0 ? 0 : (count > 8 ? 8 : count);
        for (int i = 0; i < 8; ++i)
            chord.notes[(std::size_t) i] = i < chord.count ? notes[(std::size_t) i] : -1;
        return chord;
    }
};
} // namespace mlx
