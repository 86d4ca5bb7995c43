#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MarlockProcessor;

// A value display with arrows: dragged up and down, clicked on either half,
// scrolled, or (for a choice) picked from a list opened in its middle third.
class Stepper : public juce::Component
{
public:
    // With showLabel, an empty label shows the parameter's short label; without, no caption.
    Stepper (MarlockProcessor& processor, int index, juce::Colour colour, const juce::String& label, bool showLabel);
    ~Stepper() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    friend struct ControlProbe; // tests answer the list and feed values

    void showValue (float newValue);
    // One step up (+1) or down (-1), sent as one complete gesture.
    void step (int direction);
    void showList();
    // The list's answer: item k is choice k - 1; 0 is a dismissed list.
    void listChosen (int result);

    juce::RangedAudioParameter& parameter;
    int paramIndex;
    juce::String label;
    juce::Colour colour;
    float value = 0.0f;
    int dragStartY = 0;
    float dragStartValue = 0.0f;
    bool dragging = false;
    float wheelAccumulator = 0.0f;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Stepper)
};
