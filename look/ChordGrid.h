#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/Chords.h"

#include <vector>

class MarlockProcessor;

// The whole chord vocabulary as key caps, one row per family. A click sets
// "chord" as one complete gesture; the lit key follows the parameter.
class ChordGrid : public juce::Component
{
public:
    explicit ChordGrid (MarlockProcessor&);
    ~ChordGrid() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Cell
    {
        int chord;
        juce::Rectangle<float> area; // the key and the 2-pixel strip below it
    };

    struct FamilyRow
    {
        mlx::Family family;
        juce::Rectangle<float> area;
    };

    void showValue (float value);
    int chordAt (juce::Point<float> position) const;

    std::vector<Cell> cells;
    std::vector<FamilyRow> familyLabels;
    int current = 0;
    int hover = -1;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordGrid)
};
