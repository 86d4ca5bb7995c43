#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace theme
{
// The maker's plate: logo, the product name in metal letters and two engraved lines,
// laid out for the area (20, 9, 420, 44) of the main panel and moving with it.
void drawNameplate (juce::Graphics& g, juce::Rectangle<float> area);

// The same with another logo image (tests draw without one); an invalid image leaves its square empty.
void drawNameplate (juce::Graphics& g, juce::Rectangle<float> area, const juce::Image& logo);
} // namespace theme
