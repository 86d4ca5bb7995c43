#pragma once

#include <array>
#include <vector>

// Feed-forward stereo chorus on the dry pair: two modulated delay lines moving
// against each other, darkened and gently saturated. "OFF" passes bit-exactly
// while the lines keep being written, so switching on again has no gap.
namespace mlx::fx
{
struct ChorusMode
{
    float delayMs, depthMs, rateHz, mix;
};

// Rows "OFF", "I", "II", "I+II".
const std::array<ChorusMode, 4>& chorusModes();

class Chorus
{
public:
    void prepare (double sampleRate);

    // In place on the dry pair; chorusParam is the "chorus" choice value.
    void process (float* left, float* right, int numSamples, float chorusParam) noexcept;

private:
    double sampleRate = 44100.0;
    std::vector<float> lineLeft;
    int leftMask = 0;
    int leftWrite = 0;
    std::vector<float> lineRight;
    int rightMask = 0;
    int rightWrite = 0;
    float phase = 0.0f;
    float current[4] { -1.0f, 0.0f, 0.0f, 0.0f }; // delay ms, depth ms, rate Hz, mix; delay < 0: not yet set
    float tone[4] {};                             // left stage 1, left stage 2, right stage 1, right stage 2
};
} // namespace mlx::fx
