/*
 * Tests whether the window `target` is still being served, by sending it drag-and-drop client
 * messages and polling the queue of `source` for the status reply. Replies left from an earlier
 * probe are thrown away before the first message goes out, and the leave message is sent however
 * the wait ended. It runs on the caller's thread and blocks until an answer, the time limit or a
 * false from `keepWaiting`.
 */
#include "soak/SoakAnswer.h"

#include <chrono>
#include <thread>

namespace soak
{
namespace
{
long milliseconds()
{
    return (long) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

Answer answerWithin (Display* display, Window target, Window source, int timeoutMs, const std::function<bool()>& keepWaiting)
{
    const auto atom = [display] (const char* name) { return XInternAtom (display, name, False); };
    const auto statusType = atom ("XdndStatus");

    const auto send = [&] (Atom type, long l2) {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long) source;
        e.xclient.data.l[1] = 3L << 24; // the protocol's version 3
        e.xclient.data.l[2] = l2;
        XSendEvent (display, target, False, NoEventMask, &e);
        XFlush (display);
    };
    XEvent stale {};
    // The reply to a probe that timed out may come late; left in the queue, it would count as the
    // answer to this one.
    while (XCheckTypedWindowEvent (display, source, ClientMessage, &stale)) {}
    send (atom ("XdndEnter"), (long) atom ("application/x-marlock-probe"));

    Answer answer;
    const auto start = milliseconds(), end = start + timeoutMs;
    auto offerAgainAt = start + offerAgainEveryMs;
    while (! answer.answered && milliseconds() < end && keepWaiting())
    {
        XEvent e {};
        if (XCheckTypedWindowEvent (display, source, ClientMessage, &e))
        {
            // A client message of another type is taken off the queue and ignored, and the loop
            // looks again without sleeping.
            answer.answered = e.xclient.message_type == statusType;
        }
        else if (milliseconds() >= offerAgainAt)
        {
            send (atom ("XdndPosition"), 0);
            ++answer.offersAgain;
            offerAgainAt = milliseconds() + offerAgainEveryMs;
        }
        else
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }
    answer.waitedMs = (int) (milliseconds() - start);
    send (atom ("XdndLeave"), 0);
    return answer;
}
} // namespace soak
