#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MarlockProcessor;

// An on/off key with an LED; a press flips its parameter.
class Switch : public juce::Component
{
public:
    Switch (MarlockProcessor& processor, int index, const juce::String& label, juce::Colour colour);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    friend struct ControlProbe; // tests feed values

    void showValue (float value);

    juce::String label;
    juce::Colour colour;
    bool on = false;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Switch)
};
