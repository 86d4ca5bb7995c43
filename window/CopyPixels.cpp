/*
 * Copies a rectangle of pixels between two images line by line through their raw bitmap data.
 */
#include "window/CopyPixels.h"

#include <cstring>

void copyPixels (juce::Image from, juce::Image& to, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData source (from, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                          juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (to, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                    juce::Image::BitmapData::writeOnly);
    // Each line's address is asked for separately, as lines may be padded; 10 pixels of 4 bytes
    // copy 40 bytes.
    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (target.getLinePointer (y), source.getLinePointer (y), (size_t) (area.getWidth() * source.pixelStride));
}
