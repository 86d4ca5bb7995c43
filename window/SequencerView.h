#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/PatternGenerator.h"
#include "look/Segmented.h"
#include "look/Stepper.h"
#include "look/Switch.h"
#include "window/DeviceCopy.h"

class MarlockProcessor;

// The step-sequencer editor: the sequencer's controls, the pattern tools and the eight
// lane rows. It edits its own copy of the pattern and hands every edit to the processor
// at once; what plays is polled from the processor's display feedback.
class SequencerView : public juce::Component,
                      private juce::Timer,
                      private juce::ChangeListener
{
public:
    explicit SequencerView (MarlockProcessor&);
    ~SequencerView() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend struct SequencerViewProbe; // tests drive the timer and seed the dice

    void timerCallback() override;
    void repaintPlayhead (int lane, int step);
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The processor's pattern wins over ours when something else replaced it
    // (a preset, a restored state) and its change message has not arrived yet.
    void followProcessor();
    void commit();
    bool minorChord() const;

    void generatePattern();
    void doublePattern();
    void diceAllLanes();
    void polyLengthsPattern();
    void clearPattern();

    void paintLayer (juce::Graphics&, int steps);
    // `clip`: the area this paint draws, in the view's pixels.
    void paintLane (juce::Graphics&, int lane, int steps, juce::Rectangle<float> clip);

    MarlockProcessor& processor;
    mlx::Pattern pattern;
    juce::Random random;

    Switch seqOn;
    Stepper rate;
    Stepper swing;
    Stepper root;
    Segmented run;
    juce::TextButton generate { "GENERATE" };
    juce::TextButton diceAll { "DICE ALL" };
    juce::TextButton polyLengths { "POLY LENGTHS" };
    juce::TextButton doubleLoop { "DOUBLE" };
    juce::TextButton clear { "CLEAR" };

    mlx::Style lastStyle = (mlx::Style) -1;
    int activeLane = -1;
    int lastStep = -1;
    int dragStartY = 0;
    float dragStartValue = 0.0f;
    float paintValue = 0.0f;
    bool lengthDrag = false;
    bool valueDrag = false;

    int laneStep[mlx::numLanes] {};
    int globalStep = -1;
    bool running = false;

    // Everything that moves neither with the pattern nor with the playhead, drawn once.
    juce::Image layer;
    float layerScale = 0.0f;
    int layerSteps = 0;
    int layerVersion = -1;
    DeviceCopy layerShown; // the layer on the pixels of the context that shows it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerView)
};
