#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The strip that announces a newer release over the preset bar. The panel shows
// it, sets its message and gives the three buttons their actions.
class UpdateBanner : public juce::Component
{
public:
    UpdateBanner();

    void setMessage (const juce::String& text);
    const juce::String& getMessage() const noexcept { return message; }

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton downloadButton { "DOWNLOAD" };
    juce::TextButton laterButton { "LATER" };
    juce::TextButton skipButton { "SKIP" };

private:
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateBanner)
};
