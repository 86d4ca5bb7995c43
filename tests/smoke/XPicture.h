#pragma once

// A picture read from the X server, as an image the tests can compare and save.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <juce_graphics/juce_graphics.h>

namespace xwindows
{
// The pixels of x (a ZPixmap of the screen's true colours) as an opaque image; x is
// destroyed. An empty image when there is none.
inline juce::Image pictureOf (XImage* x)
{
    if (x == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, x->width, x->height, false, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < x->height; ++y)
            for (int px = 0; px < x->width; ++px)
                pixels.setPixelColour (px, y, juce::Colour ((juce::uint32) (0xff000000u | (XGetPixel (x, px, y) & 0xffffffu))));
    }
    XDestroyImage (x);
    return image;
}
} // namespace xwindows
