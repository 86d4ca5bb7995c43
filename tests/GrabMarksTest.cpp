// Which changes of the app's windows are the user's, from the order the X server told of
// them: those that come while a window manager holds the keyboard it took (its move or
// resize, by mouse or by keyboard), and its last word as it gives the keyboard back; not
// a change that comes with no grab, nor a second one after the grab ended.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
// Xlib's macros (None, Bool, ...) come after the test framework's names.
#include "window/GrabMarks.h"

#include <string>
#include <vector>

namespace
{
// One event told by the X server, as a letter: G the keyboard grabbed away (FocusOut,
// NotifyGrab), U given back (FocusIn, NotifyUngrab), N focus passed on as usual (FocusIn,
// NotifyNormal), C a configure, V a configure turned into a GravityNotify.
XEvent told (char letter)
{
    XEvent e {};
    switch (letter)
    {
        case 'G': e.xfocus = { FocusOut, 0, False, nullptr, 1, NotifyGrab, NotifyNonlinear }; break;
        case 'U': e.xfocus = { FocusIn, 0, False, nullptr, 1, NotifyUngrab, NotifyNonlinear }; break;
        case 'N': e.xfocus = { FocusIn, 0, False, nullptr, 1, NotifyNormal, NotifyNonlinear }; break;
        case 'V': e.type = GravityNotify; break;
        default: e.type = ConfigureNotify; break;
    }
    return e;
}

// For each change told in `events`, whether it is the user's: "1" or "0" in turn.
std::string marksOf (const std::string& events)
{
    GrabMarks marks;
    for (const char c : events)
        marks.note (told (c));
    std::string inGrab;
    for (std::uint64_t pending = marks.read; pending-- > 0;)
        inGrab += marks.handledInGrab (pending) ? '1' : '0';
    return inGrab;
}
} // namespace

TEST (GrabMarks, OnlyChangesInAGrabOrAsItsLastWordAreTheUsers)
{
    struct Case
    {
        const char* what;
        const char* events;
        const char* users;
    };
    const Case cases[] = {
        { "no grab: a tile, a late answer", "CC", "00" },
        { "a resize by keyboard, its last word, then another", "GCCUCC", "1110" },
        { "a move by mouse: only its last word", "GUC", "1" },
        { "the window menu, then the resize it starts", "GUGCVUC", "111" },
        { "focus passed on as usual ends nothing held", "GNC", "0" },
        { "a grab's end with no grab before it", "UC", "0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (marksOf (c.events), c.users);
    }
}

TEST (GrabMarks, AChangeTooOldToBeKnownIsNoOnesAndTheLatestAreStillKnown)
{
    GrabMarks marks;
    marks.note (told ('G'));
    for (int i = 0; i < 100; ++i)
        marks.note (told ('C'));
    EXPECT_TRUE (marks.handledInGrab (0));
    EXPECT_TRUE (marks.handledInGrab (63));
    EXPECT_FALSE (marks.handledInGrab (64));
    EXPECT_FALSE (marks.handledInGrab (100));
}
#endif
