/*
 * Turns filter type, character and resonance into a clamped type, damping and feedback values and
 * an output gain for the coefficient fills, and builds scalar state-variable coefficients through
 * fillSvf.
 */
#include "engine/filters/FilterSetup.h"

#include "engine/filters/StateVariable.h"

#include <algorithm>
#include <cmath>

namespace mlx::filters
{
FilterSetup makeFilterSetup (int filterType, int character, float resonance, bool isLowRoot) noexcept
{
    FilterSetup s;
    s.type = std::clamp (filterType, 0, 3);
    s.character = std::clamp (character, 0, 3);
    // Done before vintageK1 and the gains are chosen, since both read s.type.
    if (isLowRoot && s.type >= 2)
        s.type = 1;

    const float R = resonance;
    const float r = std::clamp (R, 0.0f, 1.0f);
    const float q = std::clamp (0.6f + 9.0f * R * R, 0.1f, 10.0f);

    s.cleanK = std::max (2.0f - 1.94f * std::pow (r, 0.85f), 0.06f);
    // At r = 1 rho is sqrt (0.92), about 0.959, so LadderFilter's non-acid k peaks near 4.15 x
    // 0.959 = 3.98.
    s.rho = std::sqrt (std::min (1.0f, 0.92f * std::pow (r, 1.15f)));
    s.vintageK1 = s.type == 0 ? 0.923873f : 1.0f / (2.0f * q);
    s.vintageK2 = 1.0f / (2.0f * q * 1.3066f / 0.7071f);

    const bool band = s.type == 2;
    const float bandGain = 1.4f * std::sqrt (0.6f + 9.0f * R * R);
    switch (s.character)
    {
        case 1: s.outputGain = band ? 1.0f + 1.6f * R : 1.0f; break;
        case 2: s.outputGain = band ? 1.8f * (1.0f + 1.6f * R) : (s.type == 3 ? 1.0f : 2.2f); break;
        default: s.outputGain = band ? bandGain : 1.0f; break;
    }
    return s;
}

SvfCoefficients SvfCoefficients::make (float g, float k) noexcept
{
    SvfCoefficients c;
    fillSvf (c, g, k);
    return c;
}
} // namespace mlx::filters
