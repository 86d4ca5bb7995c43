#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MarlockProcessor;

// The output level: 24 segments over -48..0 dB in a recessed well. Shows the
// audio thread's published peak at once and lets it fall back by 15 % a tick.
class Meter : public juce::Component,
              private juce::Timer
{
public:
    explicit Meter (MarlockProcessor&);
    ~Meter() override;

    void paint (juce::Graphics&) override;

private:
    friend struct LookProbe; // tests drive the poll

    void timerCallback() override;

    MarlockProcessor& processor;
    float level = 0.0f;    // displayed level, linear amplitude (1 = 0 dB full scale)
    int shownSegments = 0; // lit segments at the last repaint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};
