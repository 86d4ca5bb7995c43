/*
 * Supplies the reverb's fixed tuning as read-only tables: voicingFor clamps its index itself,
 * while the rate and vintage getters hand out whole arrays and leave it to the caller to keep the
 * index in range.
 */
#include "engine/SpaceVoicing.h"

#include <algorithm>

namespace twk::space
{
// An out-of-range mode takes the nearest row: -1, the state's value before any layout, gives
// PLATE, and 7 gives ABYSS. The table is static, so the reference may be kept.
const Voicing& voicingFor (int mode)
{
    // The values follow the field order of Voicing, so reordering its float fields would silently
    // shift them. Rows with 4 diffusers pad the last two delays with 0. The longest ABYSS line,
    // 211.7 ms, reaches about 307 ms at size factor 1.45, which the delay memory must hold.
    static const std::array<Voicing, 6> rows { {
        // PLATE
        { { 19.1f, 22.7f, 25.3f, 28.9f, 31.7f, 35.3f, 38.9f, 43.1f },
          { 4.1f, 5.3f, 6.1f, 7.3f, 4.7f, 5.9f, 6.7f, 7.9f },
          0.62f, 4, { 4.77f, 3.59f, 12.73f, 9.3f, 0.0f, 0.0f }, 0.75f, 140.0f,
          0.85f, 0.95f, 0.35f, 0.0f, 0.0f, 0.35f, 1.5f, 28.0f },
        // HALL
        { { 31.3f, 37.1f, 41.9f, 47.3f, 53.9f, 61.1f, 67.7f, 73.3f },
          { 6.1f, 7.9f, 9.7f, 11.3f, 6.7f, 8.9f, 10.3f, 12.7f },
          0.58f, 4, { 5.9f, 4.3f, 15.1f, 11.3f, 0.0f, 0.0f }, 0.7f, 90.0f,
          1.15f, 0.8f, 0.6f, 0.0f, 0.0f, 0.45f, 7.0f, 80.0f },
        // CLOUD
        { { 41.3f, 47.9f, 55.1f, 63.7f, 71.3f, 79.9f, 89.1f, 97.3f },
          { 9.1f, 11.3f, 13.7f, 15.9f, 10.7f, 12.9f, 14.3f, 17.1f },
          0.64f, 6, { 7.1f, 5.3f, 17.9f, 13.1f, 23.7f, 29.3f }, 0.78f, 150.0f,
          1.0f, 0.7f, 1.0f, 0.2f, 0.0f, 0.08f, 10.0f, 60.0f },
        // BLOOM
        { { 33.1f, 40.3f, 46.1f, 52.7f, 59.9f, 67.3f, 74.9f, 81.7f },
          { 7.3f, 9.1f, 10.9f, 12.1f, 8.3f, 10.3f, 13.1f, 14.9f },
          0.6f, 4, { 6.3f, 4.9f, 16.1f, 12.7f, 0.0f, 0.0f }, 0.7f, 110.0f,
          1.1f, 0.8f, 0.7f, 0.75f, 0.0f, 0.15f, 10.0f, 70.0f },
        // SHIMMER
        { { 39.1f, 45.7f, 52.3f, 60.7f, 67.9f, 75.1f, 84.7f, 92.3f },
          { 8.7f, 10.9f, 12.7f, 14.9f, 9.9f, 12.1f, 13.7f, 16.3f },
          0.62f, 6, { 7.1f, 5.3f, 17.9f, 13.1f, 23.7f, 29.3f }, 0.76f, 180.0f,
          0.9f, 0.85f, 0.8f, 0.25f, 0.5f, 0.05f, 10.0f, 60.0f },
        // ABYSS
        { { 83.1f, 97.3f, 113.9f, 127.1f, 149.3f, 167.9f, 191.3f, 211.7f },
          { 13.1f, 17.3f, 19.9f, 23.7f, 15.7f, 21.1f, 25.3f, 29.9f },
          0.66f, 6, { 11.3f, 8.9f, 23.9f, 17.3f, 31.1f, 41.3f }, 0.8f, 70.0f,
          1.25f, 0.6f, 2.4f, 0.4f, 0.0f, 0.0f, 10.0f, 60.0f },
    } };
    return rows[(size_t) std::clamp (mode, 0, 5)];
}

// All sixteen rates of rateA and rateB differ, which keeps the lines' modulators from moving in
// step.
const std::array<float, 8>& rateA()
{
    static const std::array<float, 8> rates { 0.13f, 0.19f, 0.23f, 0.31f, 0.37f, 0.43f, 0.53f, 0.67f };
    return rates;
}

const std::array<float, 8>& rateB()
{
    static const std::array<float, 8> rates { 1.1f, 1.37f, 1.61f, 1.9f, 2.3f, 2.7f, 0.93f, 1.73f };
    return rates;
}

const std::array<float, 4>& vintageBandwidth()
{
    static const std::array<float, 4> table { 20000.0f, 12000.0f, 8500.0f, 6000.0f };
    return table;
}

// Entry 0 is a marker, not a rate, so test for it before dividing.
const std::array<float, 4>& vintageRate()
{
    static const std::array<float, 4> table { 0.0f, 32000.0f, 24000.0f, 15000.0f };
    return table;
}

const std::array<int, 4>& vintageBits()
{
    static const std::array<int, 4> table { 0, 16, 13, 11 };
    return table;
}

const std::array<float, 4>& vintageDark()
{
    static const std::array<float, 4> table { 1.0f, 0.9f, 0.78f, 0.62f };
    return table;
}

// Multiplies the modulation depth: ABYSS's 2.4 ms becomes 4.8 ms at setting 3.
const std::array<float, 4>& vintageWobble()
{
    static const std::array<float, 4> table { 1.0f, 1.2f, 1.5f, 2.0f };
    return table;
}
} // namespace twk::space
