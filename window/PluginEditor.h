#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "window/MainPanel.h"
#include "window/ScreenFit.h"

class MarlockProcessor;

// The window's content: one MainPanel laid out on its fixed canvas and shown
// through one uniform scale that the user can drag, pick or restore.
class MarlockEditor : public juce::AudioProcessorEditor
{
public:
    explicit MarlockEditor (MarlockProcessor&);
    ~MarlockEditor() override;

    // The one way the program changes the scale: clamped, stored in the state, applied.
    void applyScale (float newScale);

    void resized() override;

    float currentScale() const { return scale; }
    MainPanel& mainPanel() { return panel; }

    static constexpr int canvasWidth = 1400;
    static constexpr int canvasHeight = 900;
    static constexpr float minScale = 0.5f;
    static constexpr float maxScale = 1.6f;
    static constexpr float defaultScale = 0.8f;

private:
    void storeScale();
    void fitPanel();
    // In a window on the desktop: a scale that does not fit the display is brought down to
    // one that does, and the corner may take the window up to the display's edge, no further.
    void fitToScreen();
    void limitSize();

    MarlockProcessor& processor;
    MainPanel panel;
    // The standalone host shows no tooltips of its own; a child takes the panel's look.
    juce::TooltipWindow tooltips { this };
    float scale = defaultScale;
    bool applying = false; // the size change under way is our own
    screenfit::Watch screenWatch { *this, [this] { fitToScreen(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlockEditor)
};
