#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Keeps the finished picture of a component and its children in an image of device
// pixels, at the pixel scale of the context that paints it. A repaint marks the device
// pixels it touches, rounded out to whole pixels, and only those are drawn again, each
// marked rectangle through a clip of its own; the rest of a paint is one copy, pixel for
// pixel wherever the component lands on whole device pixels.
class PixelBuffer : public juce::CachedComponentImage
{
public:
    // `outdated` is asked at every paint: the areas, in the owner's units, where state the
    // owner reads while painting changed without a repaint.
    PixelBuffer (juce::Component& owner, std::function<juce::RectangleList<int>()> outdated);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    // The pixels drawn again since the last call; tests use it to see that a repaint stays local.
    juce::RectangleList<int> takeRedrawnArea();

private:
    void redraw (juce::Rectangle<int> pixels);

    juce::Component& owner;
    std::function<juce::RectangleList<int>()> outdated;
    juce::Image image;
    juce::Image saved;                // the margins around an area being drawn, put back after it
    float scale = 0.0f;               // device pixels per unit of the owner, at the last paint
    juce::Rectangle<int> bounds;      // the owner in device pixels, at the last paint
    juce::RectangleList<int> stale;   // in the image's pixels
    juce::RectangleList<int> redrawn; // in the image's pixels

    JUCE_DECLARE_NON_COPYABLE (PixelBuffer)
};
