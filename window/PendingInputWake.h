#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE 7 reads the X connection only when its socket turns readable. An Xlib call made
// while painting, or while the picture's copy to the X server is awaited, can move an
// event that has just arrived (a click on a key) into Xlib's own queue first; the click
// then waits for the next event from the X server, which on a quiet window may be seconds
// away. After each paint of the window, and after each of the tooltip's polls of the
// mouse (a round trip of its own), this looks for such events and, when there are any,
// sends the window a message it ignores, so that the framework reads the queue. It looks
// again shortly after until the queue is empty and no picture of the window is still on
// its way to the X server: until the server says a picture has arrived, the framework
// asks for that answer at every frame, and each asking can take a click into the queue
// too, without a paint to follow. Elsewhere than on X11 it does nothing.
class PendingInputWake : private juce::AsyncUpdater,
                         private juce::Timer
{
public:
    explicit PendingInputWake (juce::Component& window);
    ~PendingInputWake() override;

    // The framework has just talked with the X server (the window painted, the tooltip
    // asked where the mouse is): the queue is looked at once the current message is over.
    void lookSoon();

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    // True when events were waiting and the window was sent its message.
    bool wakeIfInputWaits();
    // True while the X server has yet to say that a picture of the window has arrived.
    bool pictureOnItsWay() const;

    juce::Component& window;
    unsigned long wakeType = 0; // the message's X atom, looked up when first needed
};
