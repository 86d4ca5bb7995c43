/*
 * Builds two noise images, a fine grain and horizontal streaks, from translucent black and white
 * pixels. Each is filled on the first call and kept in a function-local static, so later calls
 * return the same image by reference. In both, a random value's side of a midpoint picks black or
 * white and its distance from it sets the opacity.
 */
#include "look/Draw.h"

// Fixed seeds: the panel looks the same in every run.
namespace theme
{
namespace
{
juce::uint8 alphaByte (float a)
{
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (a * 255.0f));
}
} // namespace

const juce::Image& grainTexture()
{
    static const juce::Image image = [] {
        juce::Image img (juce::Image::ARGB, 256, 256, true);
        {
            // One view of all the pixels: the first window of a process waits for this.
            juce::Image::BitmapData pixels (img, juce::Image::BitmapData::writeOnly);
            juce::Random random (4242);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                {
                    // For example, u = 0.25 gives black at alpha 0.05, stored as 13, and u = 0.75
                    // gives white at 0.0225, stored as 6.
                    const auto u = random.nextFloat();
                    pixels.setPixelColour (x, y, u < 0.5f ? juce::Colour ((juce::uint8) 0, 0, 0, alphaByte ((0.5f - u) * 0.2f))
                                                          : juce::Colour ((juce::uint8) 255, 255, 255, alphaByte ((u - 0.5f) * 0.09f)));
                }
        }
        return img;
    }();
    return image;
}

const juce::Image& brushedTexture()
{
    static const juce::Image image = [] {
        juce::Image img (juce::Image::ARGB, 512, 256, true);
        {
            juce::Image::BitmapData pixels (img, juce::Image::BitmapData::writeOnly);
            juce::Random random (5115);
            for (int y = 0; y < 256; ++y)
            {
                const auto amplitude = random.nextFloat() * 2.0f - 1.0f;
                // One to three whole waves span the 512 pixels, so the wave joins up with itself
                // where copies meet side by side.
                const auto frequency = (float) (random.nextInt (3) + 1) * juce::MathConstants<float>::twoPi;
                const auto phase = random.nextFloat() * juce::MathConstants<float>::twoPi;
                for (int x = 0; x < 512; ++x)
                {
                    const auto s = std::sin ((float) x * frequency / 512.0f + phase);
                    // The wave factor stays within 0.3 to 1 and never flips the row's sign; the
                    // noise, up to 0.125 either way, can do so in faint rows.
                    const auto l = (0.35f * s + 0.65f) * amplitude + (random.nextFloat() - 0.5f) * 0.25f;
                    const auto a = alphaByte (juce::jmin (std::abs (l) * 0.16f, 0.2f));
                    const auto level = (juce::uint8) (l > 0.0f ? 255 : 0);
                    pixels.setPixelColour (x, y, juce::Colour (level, level, level, a));
                }
            }
        }
        return img;
    }();
    return image;
}
} // namespace theme
