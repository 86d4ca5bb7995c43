#pragma once

namespace mlx::filters
{
// Values that follow from type, character and resonance alone: the same for every
// voice of a render call except the low root, which may be moved to LP 12.
struct FilterSetup
{
    int type = 0;          // effective type: 0 LP 24, 1 LP 12, 2 BAND, 3 HIGH
    int character = 1;     // 0 CLEAN, 1 LADDER, 2 ACID, 3 VINTAGE
    float outputGain = 1.0f;
    float cleanK = 2.0f;   // CLEAN damping
    float rho = 0.0f;      // ladder resonance
    float vintageK1 = 0.0f;
    float vintageK2 = 0.0f;
};

// isLowRoot: the chord's added low root stays a low-pass under BAND and HIGH.
FilterSetup makeFilterSetup (int filterType, int character, float resonance, bool isLowRoot) noexcept;
} // namespace mlx::filters
