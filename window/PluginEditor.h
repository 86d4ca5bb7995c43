#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "window/MainPanel.h"
#include "window/ScreenFit.h"

class MarlockProcessor;

// The window's content: one MainPanel laid out on its fixed canvas and shown through one
// uniform scale. The scale the user asks for (picked, dragged to, or restored) is kept and
// stored; in a window on the desktop it is shown as large as the display allows, and a
// size the window is given that nobody asked for is not taken for a scale.
class MarlockEditor : public juce::AudioProcessorEditor
{
public:
    explicit MarlockEditor (MarlockProcessor&);
    ~MarlockEditor() override;

    // The one way the program changes the scale the user asks for: clamped, stored in the
    // state, shown.
    void applyScale (float newScale);

    void resized() override;

    float currentScale() const { return scale; } // as shown
    float askedScale() const { return asked; }   // as asked, and stored
    MainPanel& mainPanel() { return panel; }

    static constexpr int canvasWidth = 1400;
    static constexpr int canvasHeight = 900;
    static constexpr float minScale = 0.5f;
    static constexpr float maxScale = 1.6f;
    static constexpr float defaultScale = 0.8f;

private:
    // Shows the panel at `shown`, the window sized for it.
    void show (float shown);
    void storeScale();
    void fitPanel();
    // In a window on the desktop: the asked scale, or the largest below it that fits the
    // display, shown; and the corner may take the window up to the display's edge, no further.
    void fitToScreen();
    void limitSize();
    // Whether a size change not of our own making comes from the user: the corner or an edge
    // of the window dragged, or the window manager's resize, all with a button held.
    static bool userIsResizing();
    // A size nobody asked for: the window takes the asked one again, after the message that
    // brought this one (a window manager answers requests in a row); a few times in a row at
    // most, so that a window manager that insists on its own size has it.
    bool mayTakeAskedSizeAgain();
    void takeAskedSizeAgain();

    MarlockProcessor& processor;
    MainPanel panel;
    // The standalone host shows no tooltips of its own; a child takes the panel's look.
    juce::TooltipWindow tooltips { this };
    float scale = defaultScale; // shown
    float asked = defaultScale; // the user's
    bool applying = false;      // the size change under way is our own
    bool retakePending = false;
    int retakes = 0;            // sizes taken again in the latest row of them
    juce::uint32 lastRetake = 0;
    screenfit::Watch screenWatch { *this, [this] { fitToScreen(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlockEditor)
};
