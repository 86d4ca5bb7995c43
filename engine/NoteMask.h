#pragma once

#include <array>
#include <cstdint>

namespace mlx
{
// A set of MIDI notes: bit n % 64 of word n / 64 is note n.
using NoteMask = std::array<std::uint64_t, 2>;
} // namespace mlx
