/*
 * Repaints the dark grey pixels of a logo in a given colour and leaves its coloured and light
 * pixels alone.
 */
#include "look/Draw.h"

#include "BinaryData.h"

namespace theme
{
juce::Image recolourBars (const juce::Image& logo, juce::Colour colour)
{
    if (! logo.isValid())
        return {};

    // A copy of our own: the cache's image is shared and must stay untouched.
    auto copy = logo.convertedToFormat (juce::Image::ARGB).createCopy();
    const juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto p = pixels.getPixelColour (x, y); // un-premultiplied
            if (p.getAlpha() == 0)
                continue;
            const auto mx = (float) juce::jmax (p.getRed(), p.getGreen(), p.getBlue());
            const auto mn = (float) juce::jmin (p.getRed(), p.getGreen(), p.getBlue());
            // Black is tested first because it would divide by zero. For example (60, 55, 50) has
            // a spread of 10 / 60 = 0.17 and a brightness of 0.24, so it is recoloured.
            const bool grey = mx == 0.0f || (mx - mn) / mx < 0.2f;
            // Keeping each pixel's alpha preserves the soft edges of the bars.
            if (grey && mx / 255.0f < 0.35f)
                pixels.setPixelColour (x, y, colour.withAlpha (p.getAlpha()));
        }
    return copy;
}

juce::Image logoWithBars (juce::Colour colour)
{
    return recolourBars (juce::ImageCache::getFromMemory (BinaryData::TarnwickLogo_png, BinaryData::TarnwickLogo_pngSize),
                         colour);
}
} // namespace theme
