#pragma once

#include <X11/Xlib.h>

#include <functional>

// Whether an app's message loop answers, and how long it took: the probe the soak makes
// of a window that may have stopped answering.
namespace soak
{
// How often the offer is made again while no answer has come.
constexpr int offerAgainEveryMs = 2000;

struct Answer
{
    bool answered = false;
    int waitedMs = 0;   // from the first offer to the answer, or to the end of the wait
    int offersAgain = 0; // how often the offer was made again meanwhile
};

// Whether the message loop behind `target` answers an X client message within the time:
// a drag-and-drop offer, from `source` (an input-only window of the caller's on the same
// display), of a type nobody takes, which the window must answer with a status message;
// the offer is withdrawn at the end. Until an answer comes the pointer's position is
// offered again every offerAgainEveryMs, as a drag source does while the pointer moves:
// the framework (JUCE 7 on X11) reads its connection only when the socket turns
// readable, and an Xlib call of its own in between (a paint awaiting its picture's copy,
// a look at the pointer) can take the offer into Xlib's queue, where an idle app leaves
// it until the next event from the server comes. Each such offer made again is counted,
// and the wait measured, so that waits a new offer cut short are seen too. A loop that
// does not run answers none. `keepWaiting` is asked between looks: false ends the wait at
// once (when the app has ended, say).
Answer answerWithin (Display* display, Window target, Window source, int timeoutMs,
                     const std::function<bool()>& keepWaiting = [] { return true; });
} // namespace soak
