#pragma once

// Asymmetric soft drive on the dry pair, faded in and out by its own amount and
// followed by an 8 Hz DC blocker. Bypassed bit-exactly while off and settled.
namespace mlx::fx
{
class Drive
{
public:
    void prepare (double sampleRate);

    // In place on the dry pair; driveParam is the "drive" value in percent.
    void process (float* left, float* right, int numSamples, float driveParam) noexcept;

    float currentAmount() const noexcept { return amount; }

private:
    double sampleRate = 44100.0;
    float amount = 0.0f;
    float dcLeft = 0.0f;
    float dcRight = 0.0f;
};
} // namespace mlx::fx
