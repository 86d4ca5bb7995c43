#include "engine/Drive.h"

#include "engine/FxShape.h"

namespace mlx::fx
{
namespace
{
// Everything the shaping takes from the amount.
struct Curve
{
    float gain, bias, norm, comp, shapedBias;

    explicit Curve (float a) noexcept
        : gain (1.0f + 5.0f * a * a),
          bias (0.12f * a),
          norm (juce::jmin (2.2f, gain)),
          comp (1.0f / (1.0f + 0.55f * a)),
          shapedBias (shape (bias))
    {
    }

    // Subtracting shape(bias) keeps silence at zero before the DC blocker.
    float mix (float x, float a) const noexcept
    {
        const float y = (shape (x * gain + bias) - shapedBias) / norm;
        return x + (y - x) * a;
    }
};
} // namespace

void Drive::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    amount = 0.0f;
    dcLeft = 0.0f;
    dcRight = 0.0f;
}

void Drive::process (float* left, float* right, int numSamples, float driveParam) noexcept
{
    const float d = juce::jlimit (0.0f, 1.0f, driveParam * 0.01f);
    const float sr = (float) sampleRate;
    const float aSmooth = glideCoef (0.02f, sr);
    const float aDc = cornerCoef (8.0f, sr);

    if (d < 0.0001f && amount < 0.0001f)
    {
        amount = 0.0f;
        return;
    }

    // Once the glide has settled every per-sample value is the same: the shaping runs
    // over the chunk first (independent samples), then the DC blockers.
    if (amount + (d - amount) * (1.0f - aSmooth) == amount)
    {
        const float a = amount;
        const Curve curve (a);
        for (float* channel : { left, right })
            for (int i = 0; i < numSamples; ++i)
                channel[i] = curve.mix (channel[i], a);
        float dcL = dcLeft, dcR = dcRight;
        for (int i = 0; i < numSamples; ++i)
        {
            const float mL = left[i];
            dcL += (mL - dcL) * (1.0f - aDc);
            left[i] = (mL - dcL) * curve.comp;
            const float mR = right[i];
            dcR += (mR - dcR) * (1.0f - aDc);
            right[i] = (mR - dcR) * curve.comp;
        }
        dcLeft = dcL;
        dcRight = dcR;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        amount += (d - amount) * (1.0f - aSmooth);
        const float a = amount;
        const Curve curve (a);
        const float mL = curve.mix (left[i], a);
        dcLeft += (mL - dcLeft) * (1.0f - aDc);
        left[i] = (mL - dcLeft) * curve.comp;
        const float mR = curve.mix (right[i], a);
        dcRight += (mR - dcRight) * (1.0f - aDc);
        right[i] = (mR - dcRight) * curve.comp;
    }
}
} // namespace mlx::fx
