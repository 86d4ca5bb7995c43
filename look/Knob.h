#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MarlockProcessor;

// A rotary knob for one parameter, with its caption and value text below.
class Knob : public juce::Component
{
public:
    // An empty label shows the parameter's short label.
    Knob (MarlockProcessor& processor, int index, juce::Colour colour, const juce::String& label);
    ~Knob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // A range across zero: the value arc grows from the middle.
    static bool spansZero (float min, float max) { return min < 0.0f && max > 0.0f; }

private:
    friend struct ControlProbe; // tests drive the slider

    juce::RangedAudioParameter& parameter;
    bool dragOpen = false;
    juce::Slider slider;
    int paramIndex;
    juce::String label;
    juce::Colour colour;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
