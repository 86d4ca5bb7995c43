#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A cached picture that a component draws stretched over itself, kept once more at the
// pixels of the context that shows it. Where the picture has more pixels than the context
// (a window below one pixel per unit) a paint then copies pixels instead of resampling
// the picture again; the copy is what the stretched picture gives, resampled once.
class DeviceCopy
{
public:
    // Draws `picture` stretched over `area` (in g's units). `origin` is where g's (0, 0)
    // lies on the device's pixels, as far as the owner knows it (whole pixels for a
    // component whose parent lands on whole pixels): the copy is made on those pixels.
    void draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area, juce::Point<float> origin = {});

private:
    juce::Image from;  // the picture the copy was made of
    juce::Image copy;  // null: drawn directly
    float scale = 0.0f;
    juce::Point<float> offset; // the part of `origin` below a whole pixel, baked into the copy
    juce::Rectangle<float> placed;
};
