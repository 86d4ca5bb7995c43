#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MarlockProcessor;

// One key per choice of a choice parameter; the key of the current choice is lit.
class Segmented : public juce::Component
{
public:
    Segmented (MarlockProcessor& processor, int index, juce::Colour accent, bool vertical);

    void resized() override;

private:
    friend struct ControlProbe; // tests look at the keys and feed values

    // Lights the key of `value` rounded (halves to even); a value outside the keys lights none.
    void showValue (float value);

    juce::OwnedArray<juce::TextButton> buttons;
    juce::ParameterAttachment attachment;
    bool vertical;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};
