#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE 7 reads the X connection only when its socket turns readable. An Xlib call made
// while painting can move an event that has just arrived (a click on a key) into Xlib's
// own queue first; the click then waits for the next event from the X server, which on a
// quiet window may be seconds away. A few times a second this looks for such events and,
// when there are any, sends the window a message it ignores, so that the framework reads
// the queue at once. Elsewhere than on X11 it does nothing.
class PendingInputWake : private juce::Timer
{
public:
    explicit PendingInputWake (juce::Component& window);
    ~PendingInputWake() override;

private:
    void timerCallback() override;

    juce::Component& window;
};
