#pragma once

#include <juce_core/juce_core.h>

#include "engine/ForceInline.h"
#include "engine/simd/Lanes.h"

#include <cmath>

// Small pieces shared by the effects: the saturation curve, one-pole coefficients,
// line sizing, cubic reads and the rounding of choice parameters.
namespace mlx::fx
{
// Odd soft-saturation with slope 1 at 0, reaching exactly +-1 at +-3 and held there.
MLX_FORCE_INLINE float shape (float v) noexcept
{
    return simd::saturate (v);
}

// One-pole lowpass coefficient for a corner of hz (kept below 0.49 of the rate).
inline float cornerCoef (float hz, float sampleRate) noexcept
{
    return std::exp (-juce::MathConstants<float>::twoPi * juce::jmin (0.49f * sampleRate, hz) / sampleRate);
}

// One-pole glide coefficient for a time constant of seconds.
inline float glideCoef (float seconds, float sampleRate) noexcept
{
    return std::exp (-1.0f / (seconds * sampleRate));
}

// Choice parameters become integers with halves to even.
inline int roundChoice (float v) noexcept
{
    return juce::roundToInt (v);
}

// Smallest power of two that is at least 16 and at least trunc(seconds x rate) + margin.
inline int lineSize (double seconds, double sampleRate, int margin) noexcept
{
    const int wanted = juce::jmax (16, (int) (seconds * sampleRate) + margin);
    int size = 16;
    while (size < wanted)
        size <<= 1;
    return size;
}

// Recursive filter states below this (-400 dBFS) are set to exactly zero once per chunk.
// Flushing denormals is not enough: a one-pole's decrement rounds to zero near
// FLT_MIN / (1 - a), so tails would hang around 1e-36 and never let an effect rest.
// A state this small carries a signal 250 dB under a 24-bit output step (6e-8) and
// under the float rounding of any audible sample, so snapping it changes nothing heard.
constexpr float tailFloor = 1.0e-20f;

inline void snapTiny (float* states, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (std::abs (states[i]) < tailFloor)
            states[i] = 0.0f;
}

inline void snapTiny (float& state) noexcept
{
    snapTiny (&state, 1);
}

// 4-point Catmull-Rom between p1 (f = 0) and p2 (f = 1).
MLX_FORCE_INLINE float catmullRom (float p0, float p1, float p2, float p3, float f) noexcept
{
    return simd::catmullRom (p0, p1, p2, p3, f);
}
} // namespace mlx::fx
