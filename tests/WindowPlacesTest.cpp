// Where the app's windows were last said to be: a window that comes and goes (each menu,
// each tooltip) leaves its place to the next, so the place of a window still open is kept
// however many came and went, and a window that says again where it already is is known.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
// Xlib's macros (None, Bool, ...) come after the test framework's names.
#include "window/WindowPlaces.h"

namespace
{
// A ConfigureNotify from the X server, or from a window manager.
XConfigureEvent said (Window window, int x, int y, bool byAWindowManager)
{
    XConfigureEvent e {};
    e.type = ConfigureNotify;
    e.send_event = byAWindowManager ? True : False;
    e.event = e.window = window;
    e.x = x;
    e.y = y;
    return e;
}
} // namespace

TEST (WindowPlaces, AnOpenWindowsPlaceOutlastsTheWindowsThatCameAndWent)
{
    WindowPlaces places;
    const Window dialog = 1000;
    for (const bool byAWindowManager : { false, true })
        EXPECT_FALSE (places.unchanged (said (dialog, 300, 200, byAWindowManager)));

    // Far more menus and tooltips than there are places, each shown and closed in turn.
    for (Window menu = 1; menu <= 100; ++menu)
    {
        for (const bool byAWindowManager : { false, true })
            places.unchanged (said (menu, 40, 50, byAWindowManager));
        places.forget (menu);
    }

    for (const bool byAWindowManager : { false, true })
        EXPECT_TRUE (places.unchanged (said (dialog, 300, 200, byAWindowManager))) << "told by a window manager: " << byAWindowManager;
}

TEST (WindowPlaces, WithEveryPlaceTakenANewWindowStillGetsOne)
{
    WindowPlaces places;
    for (Window open = 1; open <= 40; ++open)
        EXPECT_FALSE (places.unchanged (said (open, 10, 20, false)));
    EXPECT_TRUE (places.unchanged (said (40, 10, 20, false)));
}
#endif
