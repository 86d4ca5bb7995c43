#pragma once

#include <juce_graphics/juce_graphics.h>

// The pixels of `area` from one image into another of the same size and format, replaced,
// not blended.
void copyPixels (juce::Image from, juce::Image& to, juce::Rectangle<int> area);
