#pragma once

#include <juce_events/juce_events.h>

// JUCE 7 reads its X connection only when the connection's socket turns readable. Any
// other Xlib call that reads from the socket (a round trip, a look for a picture's
// arrival) can move events that have just arrived, for any window of the app, into
// Xlib's own queue; the socket then has nothing to read and those events wait for the X
// server's next word, which on a quiet screen may never come. One watcher per process,
// from the first editor until the framework shuts down, learns of every event Xlib
// queues on the framework's connection as Xlib converts it, and has the framework read
// its queue on the next turn of the message loop. Nothing runs while nothing arrives.
// It also keeps the framework from closing a menu over a window that a window manager
// says nothing more of than where it already was.
// Message thread; elsewhere than on X11 it does nothing.
class DisplayQueueWatch : private juce::DeletedAtShutdown
{
public:
    // Starts the watcher unless it runs already.
    static void watch();

    // Whether the change of an app's window being handled now (its size or place) came
    // while another client held the keyboard taken from the app's window that had it, or
    // as its last word on giving it back: a window manager's move or resize as the user
    // drags or keys it.
    static bool changedInAnotherClientsGrab();

    ~DisplayQueueWatch() override;

    JUCE_DECLARE_SINGLETON (DisplayQueueWatch, true)

private:
    DisplayQueueWatch();
    // The wake descriptor turned readable: events may wait in Xlib's queue.
    void readQueue();

    [[maybe_unused]] int wakeFd = -1; // -1 when the display could not be watched

    JUCE_DECLARE_NON_COPYABLE (DisplayQueueWatch)
};
