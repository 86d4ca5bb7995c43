#pragma once

// X11 only: included where the X declarations are wanted.
#include <X11/Xlib.h>

#include <array>
#include <cstddef>
#include <cstdint>

// Which of the changes of the app's windows (a size, a place) came while another client
// held the keyboard it took from the app's window that had it: a window manager moving
// or resizing a window by mouse or keyboard, or showing its menu, does so until the user
// lets go, and its last word on the window comes as it gives the keyboard back. Such a
// change is the user's. Filled in the order the X server sent the events, inside Xlib's
// event converter, on any thread, with the display locked: fixed in size, it allocates
// nothing. Read with the display locked.
struct GrabMarks
{
    static bool isChange (const XEvent& e) { return e.type == ConfigureNotify || e.type == GravityNotify; }

    void note (const XEvent& e)
    {
        if (e.type == FocusIn || e.type == FocusOut)
        {
            if (e.type == FocusOut && e.xfocus.mode == NotifyGrab)
            {
                held = true;
                lastWordDue = false;
            }
            else if (e.xfocus.mode == NotifyUngrab)
            {
                lastWordDue = held || lastWordDue;
                held = false;
            }
            else if (e.xfocus.mode == NotifyNormal)
            {
                held = lastWordDue = false;
            }
            return;
        }
        if (isChange (e))
        {
            inGrab[(size_t) (read % inGrab.size())] = held || lastWordDue;
            lastWordDue = false;
            ++read;
        }
    }

    // Whether the change being handled, with `pending` changes read after it and not yet
    // handled, came in another client's grab or as its last word. False for one too old
    // to be known.
    bool handledInGrab (std::uint64_t pending) const
    {
        if (pending >= read || pending >= inGrab.size())
            return false;
        return inGrab[(size_t) ((read - pending - 1) % inGrab.size())];
    }

    std::array<bool, 64> inGrab {}; // by the order read, in turn
    std::uint64_t read = 0;         // changes read so far
    bool held = false;              // another client holds the keyboard now
    bool lastWordDue = false;       // it gave it back, and no change has come since
};
