#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "look/ChordDisplay.h"
#include "look/ChordGrid.h"
#include "look/Look.h"
#include "look/Meter.h"

#include <functional>
#include <map>

class MarlockProcessor;

// The one component of the editor: every control at its place on the fixed
// 1400 x 900 canvas, over artwork painted once into a cached image.
class MainPanel : public juce::Component
{
public:
    explicit MainPanel (MarlockProcessor&);
    ~MainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The parameter's control on this panel, or nullptr when it has none here.
    juce::Component* controlFor (int index) const;

    // The artwork cache as it stands: null until the next paint after a change.
    const juce::Image& cachedArtwork() const noexcept { return artwork; }

    // Set by the editor: asks for a new window scale.
    std::function<void (float)> onScale;

private:
    void segmented (int index, juce::Colour colour, bool vertical);
    void stepper (int index, juce::Colour colour, const juce::String& label);
    void knob (int index, juce::Colour colour, const juce::String& label);
    void addControl (int index, juce::Component* control);

    void paintArtwork (juce::Graphics&);
    int artworkKeyNow() const;

    MarlockProcessor& processor;
    theme::Look look;
    juce::OwnedArray<juce::Component> controls;
    std::map<int, juce::Component*> controlByIndex;
    ChordGrid chordGrid;
    ChordDisplay chordDisplay;
    Meter meter;

    juce::TextButton prevButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton nameButton;
    juce::TextButton starButton;
    juce::TextButton browseButton { "BROWSE" };
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton gearButton;

    juce::Image artwork;       // null: to be drawn at the next paint
    float artworkScale = 0.0f; // pixels per canvas unit the cache was drawn at
    int artworkKey = -1;       // chord family x 16 + source of the cache

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
