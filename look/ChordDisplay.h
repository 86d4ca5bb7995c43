#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

class MarlockProcessor;

// The now-playing window: root, chord name and notes of the chord started last
// above a five-octave keyboard that lights while notes sound. Pressing a key
// plays it through the processor's keyboard state; pressing the window replays
// the last root. Polls the audio thread's feedback; listens to nothing.
class ChordDisplay : public juce::Component,
                     private juce::Timer
{
public:
    explicit ChordDisplay (MarlockProcessor&);
    ~ChordDisplay() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    friend struct LookProbe; // tests drive the poll

    void timerCallback() override;
    // Draws again only the keys whose sounding changed against `mask`, and the window's glow.
    void repaintSounding (const std::array<std::uint64_t, 2>& mask);
    int noteAt (juce::Point<float> position) const;
    void releaseHeldNote();

    MarlockProcessor& processor;
    int lastChordCounter = -1;
    int heldNote = -1; // held down by a mouse press, -1 = none
    int chordIndex = -1;
    int lowNote = 36;  // the keyboard window always starts on a C
    int highNote = 95; // lowNote + 59
    std::array<std::uint64_t, 2> soundingNotes {}; // bit n % 64 of word n / 64: note n sounds
    std::array<int, 9> shownChord {};              // root and notes of the chord last drawn whole

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDisplay)
};
