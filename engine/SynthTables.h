#pragma once

#include "engine/simd/Target.h"

// Each copy of the kernels (engine/simd/Target.h) reads its own copy of the tables.
namespace mlx
{
inline namespace MLX_TARGET
{
// ORGAN drawbar partials as multiples of the note.
inline constexpr float organHarmonics[7] { 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f };

// Three drawbar registrations that the colour control morphs through.
inline constexpr float registrations[3][7] {
    { 0.5f, 1.0f, 0.6f, 0.0f, 0.15f, 0.0f, 0.0f },
    { 0.4f, 1.0f, 0.8f, 0.45f, 0.4f, 0.15f, 0.1f },
    { 0.3f, 1.0f, 0.9f, 0.7f, 0.65f, 0.4f, 0.35f },
};

// VOX vowels: three formant frequencies in Hz each.
inline constexpr float vowels[4][3] {
    { 325.0f, 700.0f, 2530.0f },
    { 450.0f, 800.0f, 2830.0f },
    { 800.0f, 1150.0f, 2900.0f },
    { 400.0f, 1700.0f, 2600.0f },
};
} // namespace MLX_TARGET
} // namespace mlx
