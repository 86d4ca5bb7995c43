#pragma once

#include <juce_graphics/juce_graphics.h>

// The random input of a soak run, as actions a person could take on the window.
//
// An action is a name and a list of steps in text, one action a line of the log:
//     open browser: move 970.0 31.0; click 1; wait 300
// Steps (positions in the panel's 1400 x 900 canvas units, wherever the window is and
// whatever its scale; pixel offsets where the target is a window of its own):
//     move X Y [DX DY]   the pointer to canvas point X Y, plus DX DY screen pixels
//     nudge DX DY        the pointer by DX DY screen pixels (a drag while a button is down)
//     click B | dbl B | down B | up B     mouse button B (1 left, 3 right, 4 and 5 the wheel)
//     key K              one key, by its X keysym name (Down, Return, ctrl+a, ...)
//     type TEXT          text; never holds ";"
//     wait MS            a pause
// The actions depend on the seed alone, never on what the app shows, so a seed replays
// a run, and so does its log.
namespace soak
{
struct Action
{
    juce::String name;
    juce::StringArray steps;

    juce::String toLine() const { return name + ": " + steps.joinIntoString ("; "); }
    static Action fromLine (const juce::String& line);
};

class Plan
{
public:
    explicit Plan (juce::int64 seed) : random (seed) {}

    // The next action. Weighted towards the controls that open the preset browser, the
    // save dialog and the gear menu, and towards the sequencer editor, then what is
    // done inside them; the rest of the panel gets the remainder.
    Action next();

private:
    Action openBrowser();
    Action browserRows();
    Action browserKeys();
    Action browserButtons();
    Action openSaveDialog();
    Action saveDialog();
    Action gearMenu();
    Action sequencerLanes();
    Action sequencerButtons();
    Action knob();
    Action selector();
    Action chordOrKeyboard();
    Action presetBar();
    Action anywhere();
    Action keys();
    Action resizeCorner();

    juce::String at (float x, float y) const;
    juce::String inside (juce::Rectangle<float> area);
    juce::String someText();
    juce::String someKey();
    int between (int low, int high) { return low + random.nextInt (high - low + 1); }
    juce::String pause (int low, int high) { return "wait " + juce::String (between (low, high)); }

    juce::Random random;
};
} // namespace soak
