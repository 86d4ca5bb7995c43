#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "window/MainPanel.h"
#include "window/PanelBounds.h"
#include "window/ScreenFit.h"

#include <optional>

class MarlockProcessor;

// The window's content: one MainPanel laid out on its fixed canvas and shown through one
// uniform scale. The scale the user asks for (picked, dragged to, or restored) is kept and
// stored. In a window on the desktop the editor fills whatever size the window has and
// shows the panel whole, as large as fits, centred; it asks for the size of the asked
// scale (as large as the display allows), and takes a size the window manager holds.
class MarlockEditor : public juce::AudioProcessorEditor
{
public:
    explicit MarlockEditor (MarlockProcessor&);
    ~MarlockEditor() override;

    // The one way the program changes the scale the user asks for: clamped, stored in the
    // state, shown.
    void applyScale (float newScale);

    void resized() override;
    void paint (juce::Graphics&) override;

    float currentScale() const { return scale; } // as shown
    float askedScale() const { return asked; }   // as asked, and stored
    MainPanel& mainPanel() { return panel; }

    static constexpr int canvasWidth = 1400;
    static constexpr int canvasHeight = 900;
    static constexpr float minScale = 0.5f;
    static constexpr float maxScale = 1.6f;
    static constexpr float defaultScale = 0.8f;

private:
    // Who changed the window's size or place, when it was not our own doing.
    enum class Maker
    {
        user,          // our corner or edge, or the window manager's resize or move as the user drags or keys it
        windowManager, // the window maximised or full screen: a size the window manager holds
        unknown        // a late answer to an earlier request, a tile, another program
    };

    // The editor sized for `shown`; the window follows.
    void show (float shown);
    void storeScale();
    // The panel at the largest scale that lies whole in the editor, centred; outside a
    // window, at the scale of the editor's width.
    void fitPanel();
    // The editor's window was shown, moved, or its display changed.
    void windowChanged();
    // The window manager told the smallest, the largest and the shape of the window.
    void tellWindowManager();
    // The asked scale, or the largest below it that fits the display; the asked one
    // outside a window.
    float fittedToScreen() const;
    juce::Point<int> sizeFor (float shown) const;
    bool inWindow() const;
    Maker whoChanged() const;
    // The window moved: where it lies is kept, but for a place nobody of ours asked for.
    void followPlace();
    void followWindow();
    // Whether the app may ask for a size now: a few times in a row at most, on every road
    // together, so that a window manager that holds a size of its own has it.
    bool mayAskForSize();
    void askedForSize();
    // A size nobody asked for: the window takes the asked one again, after the message
    // that brought this one (a window manager answers requests in a row).
    void askAgainLater();

    MarlockProcessor& processor;
    MainPanel panel;
    // The standalone host shows no tooltips of its own; a child takes the panel's look.
    juce::TooltipWindow tooltips { this };
    PanelBounds bounds { [this] { return inWindow(); } };
    float scale = defaultScale; // shown
    float asked = defaultScale; // the user's
    bool applying = false;      // the size change under way is our own
    bool askPending = false;
    int requests = 0;               // sizes asked for in the latest row of them
    juce::uint32 lastRequest = 0;
    std::optional<juce::Point<int>> answered; // the size last answered with the asked one, in this row
    std::optional<juce::Point<int>> answeredPlace; // the place last answered with the one before, in this row
    std::optional<juce::Rectangle<int>> lastRoom; // where the editor could lie when last fitted
    std::optional<juce::Point<int>> place;        // where the window last lay, but for a late answer's place
    void* hintedWindow = nullptr;                 // the window the window manager was told of
    screenfit::Watch screenWatch { *this, [this] { windowChanged(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlockEditor)
};
