#pragma once

#include <array>

namespace mlx
{
constexpr int numParams = 55;

// One value per parameter, in table order: a snapshot, a preset's values.
using ParamValues = std::array<float, numParams>;
} // namespace mlx
