// The built app rests wherever a window manager puts its window: in a tiling window
// manager's tiles (i3), beside another window, above it and alone, and floating again;
// under a window manager that holds every window at one size; under openbox as the user
// resizes it by keyboard, drags it past the screen's edge, maximises it and restores it.
// Each time the panel shows whole in the window and on the screen, as large as fits and
// centred, the rest of the window one plain colour; the app asks for no size that the
// window manager holds against it; only the user's own size is kept as their scale. Each
// step is decided from what the app's window shows once it has come to rest. The
// pictures land in the build folder for a person to look at.
#include <gtest/gtest.h>

#include "AppRun.h"
#include "HoldingWindowManager.h"
#include "OnScreen.h"
#include "PanelInWindow.h"
#include "AppHome.h"
#include "PrivateScreen.h"
#include "SavedFiles.h"
#include "WindowManager.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
using namespace apprun;
using namespace panelinwindow;
using xwindows::xdotool;

constexpr int screenWidth = 1920, screenHeight = 1080;
const juce::Rectangle<int> wholeScreen { 0, 0, screenWidth, screenHeight };
// The window at the default scale, 0.8: an editor of 1120 x 720 in the framework's frame.
const juce::Point<int> askedWindow { 1120 + 8, 720 + 34 };

juce::Point<int> sizeOf (juce::Rectangle<int> r) { return { r.getWidth(), r.getHeight() }; }

// A plain window of another program, as a window manager sees one.
struct OtherWindow
{
    explicit OtherWindow (Display* d) : display (d)
    {
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 400, 300, 0, 0, 0x336699);
        XStoreName (display, window, "other");
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~OtherWindow()
    {
        XDestroyWindow (display, window);
        XSync (display, False);
    }

    Display* display;
    Window window = 0;
};

// Every size the app's window was given, as the X server tells it, and whether another
// client holds the keyboard taken from it, on a connection of the test's own.
class WindowEvents
{
public:
    explicit WindowEvents (Window w) : window (w)
    {
        if (display != nullptr)
        {
            XSelectInput (display, window, StructureNotifyMask | FocusChangeMask);
            XSync (display, False);
        }
    }

    ~WindowEvents()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // The sizes told since the last call, in the order told, each only where it changed.
    std::vector<juce::Point<int>> takeSizes()
    {
        read();
        return std::exchange (sizes, {});
    }

    // Whether the last word on the keyboard was that another client grabbed it.
    bool keyboardTaken()
    {
        read();
        return taken;
    }

private:
    void read()
    {
        if (display == nullptr)
            return;
        XSync (display, False);
        while (XPending (display) > 0)
        {
            XEvent event {};
            XNextEvent (display, &event);
            const juce::Point<int> size { event.xconfigure.width, event.xconfigure.height };
            if (event.type == ConfigureNotify && event.xconfigure.window == window && (sizes.empty() || sizes.back() != size))
                sizes.push_back (size);
            if ((event.type == FocusIn || event.type == FocusOut) && event.xfocus.mode != NotifyWhileGrabbed)
                taken = event.type == FocusOut && event.xfocus.mode == NotifyGrab;
        }
    }

    Display* display = XOpenDisplay (nullptr);
    const Window window;
    std::vector<juce::Point<int>> sizes;
    bool taken = false;
};

std::string listed (const std::vector<juce::Point<int>>& sizes)
{
    std::string s;
    for (const auto& size : sizes)
        s += (s.empty() ? "" : ", ") + std::to_string (size.x) + "x" + std::to_string (size.y);
    return s;
}

// Whether a top-level window shows now that was not among `before`: openbox's own menus
// are windows it does not redirect, and frames none.
bool aNewWindowShows (Display* display, const std::vector<onscreen::TopLevel>& before)
{
    for (const auto& t : onscreen::topLevels (display))
        if (std::none_of (before.begin(), before.end(), [&] (const auto& b) { return b.window == t.window; }))
            return true;
    return false;
}

// The state a pager or a taskbar asks a window manager for (EWMH _NET_WM_STATE).
void askToMaximise (Display* display, Window window, bool maximised)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = maximised ? 1 : 0;
    event.xclient.data.l[1] = (long) XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    event.xclient.data.l[2] = (long) XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    event.xclient.data.l[3] = 2; // as a pager asks
    XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync (display, False);
}

// The scale kept for the next start, as the app writes it.
juce::String scaleText (float scale)
{
    return juce::String (scale, 3);
}

struct WindowRestsEndToEnd : ::testing::Test
{
    void SetUp() override
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        ASSERT_TRUE (home.made) << home.home.getFullPathName();
        ASSERT_NE (screen.display, nullptr) << "no private X server (Xvfb -displayfd)";
    }

    // The window once it has come to rest after `changed` came true, with the whole panel
    // in view, photographed into the build folder; its bounds.
    AtRest restsShowingThePanel (App& app, const std::function<bool (juce::Rectangle<int>)>& changed, const juce::String& picture,
                                 const std::string& step)
    {
        EXPECT_TRUE (waitUntil ([&] { return changed (app.currentBounds()); }, 60s))
            << step << ": the window stayed at " << text (app.bounds()) << "; windows:" << app.windowsOnScreen();
        const auto rest = atRest (app);
        savePicture (rest.picture, picture);
        const auto whole = showsWholePanel (rest.picture, rest.bounds, wholeScreen);
        EXPECT_TRUE (whole) << step;
        std::cout << step << ": " << whole.message() << "\n";
        return rest;
    }

    AppHome home { "marlock-rests-" };
    PrivateScreen screen { screenWidth, screenHeight };
    TemporaryFolder managerHome { "marlock-wm-" };
};

// An openbox desktop with the app on it, at rest at the asked size.
struct WindowRestsUnderOpenboxEndToEnd : WindowRestsEndToEnd
{
    void SetUp() override
    {
        WindowRestsEndToEnd::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (windowManager.running()) << "openbox did not start";
        app.emplace (screen.display, home.home, home.options);
        ASSERT_NE (app->window, 0u) << "no window titled \"Marlock\" appeared";
        start = restsShowingThePanel (*app, [] (auto b) { return sizeOf (b) == askedWindow; }, "e2e-rest-openbox.png", "at the start");
        ASSERT_EQ (sizeOf (start.bounds), askedWindow);
        events.emplace (app->window);
    }

    WindowManager windowManager { screen.display, managerHome.folder.getFullPathName().toStdString() };
    std::optional<App> app;
    std::optional<WindowEvents> events;
    AtRest start;
};
} // namespace

// i3 tiles the app alone, beside another window, above it, and alone again; floated, the
// window takes the asked size. No tile is kept as the user's scale.
TEST_F (WindowRestsEndToEnd, InATilingWindowManagersTilesThePanelShowsWhole)
{
    WindowManager i3 (screen.display, managerHome.folder.getFullPathName().toStdString(), WindowManager::Kind::i3);
    ASSERT_TRUE (i3.running()) << "i3 did not start";
    App app (screen.display, home.home, home.options);
    ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared";

    const auto alone = restsShowingThePanel (app, [] (auto b) { return b.getWidth() > askedWindow.x; }, "e2e-rest-tiled-alone.png", "alone");
    {
        OtherWindow other (screen.display);
        const auto beside = restsShowingThePanel (app, [&] (auto b) { return b.getWidth() < alone.bounds.getWidth(); },
                                                  "e2e-rest-tiled-beside.png", "beside another window");
        ASSERT_TRUE (WindowManager::i3Command ({ "[title=\"^Marlock$\"]", "focus" }));
        ASSERT_TRUE (WindowManager::i3Command ({ "layout", "splitv" }));
        restsShowingThePanel (app, [&] (auto b) { return b.getHeight() < beside.bounds.getHeight(); }, "e2e-rest-tiled-above.png",
                              "above another window");
    }
    restsShowingThePanel (app, [&] (auto b) { return b == alone.bounds; }, "e2e-rest-tiled-alone-again.png", "alone again");

    ASSERT_TRUE (WindowManager::i3Command ({ "[title=\"^Marlock$\"]", "floating", "toggle" }));
    restsShowingThePanel (app, [] (auto b) { return sizeOf (b) == askedWindow; }, "e2e-rest-floating.png", "floating");
    EXPECT_TRUE (app.closeAndWait());
    EXPECT_EQ (savedfiles::savedScale (home.home), "0.800");
}

// A window manager that holds every window at one size and answers each request with it:
// the app asks a few times as it starts, then takes the size and asks no more.
TEST_F (WindowRestsEndToEnd, AWindowManagerThatHoldsItsSizeIsLeftWithIt)
{
    const juce::Rectangle<int> held { 0, 0, 960, 1080 };
    HoldingWindowManager holding (held);
    ASSERT_TRUE (holding.running());
    App app (screen.display, home.home, home.options);
    ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared";

    restsShowingThePanel (app, [&] (auto b) { return b == held; }, "e2e-rest-held.png", "held at 960 x 1080");
    const auto asStarted = holding.refused();
    // At rest: a window manager's word each time the app asks would show as requests here.
    const auto atRestFor = 5s;
    sleepFor (atRestFor);
    const auto atRest = holding.refused() - asStarted;
    std::cout << "sizes refused: " << asStarted << " as the app started, " << atRest << " in " << atRestFor.count() << " s at rest\n";
    EXPECT_LE (asStarted, 12);
    EXPECT_LE (atRest, 2);
    EXPECT_TRUE (app.closeAndWait());
    EXPECT_EQ (savedfiles::savedScale (home.home), "0.800");
}

// openbox's resize by keyboard (its window menu, Resize, the arrow keys, Return): each key
// grows the window, nothing is undone, and the size the user ends at is theirs.
TEST_F (WindowRestsUnderOpenboxEndToEnd, AResizeByKeyboardEndsAtTheSizeTheUserChose)
{
    // A person takes a moment to reach for the keys: long enough for the framework to let
    // its picture of the window go, after which its next paint, in the middle of the
    // resize, asks for the window's size again.
    sleepFor (4s);
    ASSERT_TRUE (xdotool ({ "windowactivate", "--sync", std::to_string (app->window) }));
    const auto before = onscreen::topLevels (screen.display);
    ASSERT_TRUE (xdotool ({ "key", "alt+space" }));
    ASSERT_TRUE (waitUntil ([&] { return aNewWindowShows (screen.display, before); }, 10s)) << "no window menu";
    ASSERT_TRUE (waitUntil ([&] { return events->keyboardTaken(); }, 10s)) << "the menu took no keyboard";
    ASSERT_TRUE (xdotool ({ "key", "z" }));
    // The menu gives the keyboard back, and the resize takes it.
    ASSERT_TRUE (waitUntil ([&] { return ! aNewWindowShows (screen.display, before) && events->keyboardTaken(); }, 10s))
        << "no resize by keyboard";

    // The first arrow picks the edge to move; each one after it moves the edge.
    ASSERT_TRUE (xdotool ({ "key", "Right" }));
    auto last = start.bounds;
    for (int key = 0; key < 3; ++key)
    {
        ASSERT_TRUE (xdotool ({ "key", "Right" }));
        EXPECT_TRUE (waitUntil ([&] { return app->bounds().getWidth() > last.getWidth(); }, 10s))
            << "key " << key << ": the window stayed at " << text (app->bounds());
        last = app->bounds();
    }
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    const auto end = restsShowingThePanel (*app, [&] (auto) { return true; }, "e2e-rest-keyboard.png", "resized by keyboard");

    const auto seen = events->takeSizes();
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE (seen[i].x, seen[i - 1].x) << "a size undone: " << listed (seen);
    EXPECT_EQ (sizeOf (end.bounds), sizeOf (last)) << "sizes: " << listed (seen);
    EXPECT_GT (end.bounds.getWidth(), start.bounds.getWidth());

    const auto scale = scaleFor (sizeOf (end.bounds));
    EXPECT_TRUE (app->closeAndWait());
    EXPECT_EQ (savedfiles::savedScale (home.home), scaleText (scale)) << "the user's size is kept";
}

// openbox's resize by Alt and the right button, dragged from the window's lower right far
// past the screen's edge: the window stops at the edge, the panel whole on the screen, and
// the size is the user's.
TEST_F (WindowRestsUnderOpenboxEndToEnd, ADragPastTheScreensEdgeStopsAtIt)
{
    // A while at rest, then the pointer over the sequencer's DOUBLE until its tooltip
    // shows: after a while at rest the framework asks for its window's size again as it
    // paints, and the window manager must still know how large the window may grow, and
    // its shape.
    sleepFor (4s);
    const auto doubleButton = start.bounds.getPosition() + juce::Point<int> (4 + 1006, 30 + 333);
    ASSERT_TRUE (xdotool ({ "mousemove", str (doubleButton.x), str (doubleButton.y) }));
    EXPECT_TRUE (waitUntil ([&] { return ! samePixels (app->picture(), start.picture); }, 10s)) << "no tooltip";
    XSizeHints told {};
    long given = 0;
    ASSERT_TRUE (XGetWMNormalHints (screen.display, app->window, &told, &given));
    EXPECT_EQ (told.flags & (PMinSize | PMaxSize | PAspect), PMinSize | PMaxSize | PAspect) << "the window manager was not told";
    EXPECT_LE (start.bounds.getX() + told.max_width, screenWidth);
    EXPECT_LE (start.bounds.getY() + told.max_height, screenHeight);
    const auto from = start.bounds.getBottomRight() - juce::Point<int> (40, 40);
    ASSERT_TRUE (xdotool ({ "mousemove", str (from.x), str (from.y), "keydown", "alt", "mousedown", "3" }));
    for (int step = 0; step < 20; ++step)
        xdotool ({ "mousemove_relative", "--", "50", "25" });
    ASSERT_TRUE (xdotool ({ "mouseup", "3", "keyup", "alt" }));

    const auto end = restsShowingThePanel (*app, [&] (auto b) { return b.getWidth() > start.bounds.getWidth(); }, "e2e-rest-dragged.png",
                                           "dragged past the edge");
    EXPECT_TRUE (end.bounds.getRight() >= screenWidth - 2 || end.bounds.getBottom() >= screenHeight - 2)
        << "stopped short of the edge at " << text (end.bounds) << "; sizes: " << listed (events->takeSizes());

    const auto scale = scaleFor (sizeOf (end.bounds));
    EXPECT_TRUE (app->closeAndWait());
    EXPECT_EQ (savedfiles::savedScale (home.home), scaleText (scale)) << "the user's size is kept";
}

// Maximised (as a taskbar asks), the panel shows whole, centred, as large as the screen
// allows; restored, the window is back at the asked size, which stays the user's.
TEST_F (WindowRestsUnderOpenboxEndToEnd, MaximisedThePanelShowsWholeAndRestoredAsAsked)
{
    askToMaximise (screen.display, app->window, true);
    const auto maximised = restsShowingThePanel (*app, [] (auto b) { return b.getWidth() > askedWindow.x + 200; },
                                                 "e2e-rest-maximised.png", "maximised");
    EXPECT_GT (scaleFor (sizeOf (maximised.bounds)), 0.8f);

    askToMaximise (screen.display, app->window, false);
    restsShowingThePanel (*app, [] (auto b) { return sizeOf (b) == askedWindow; }, "e2e-rest-restored.png", "restored");
    EXPECT_TRUE (app->closeAndWait());
    EXPECT_EQ (savedfiles::savedScale (home.home), "0.800");
}

// openbox's move by Alt and the left button: the window stays where the user put it.
TEST_F (WindowRestsUnderOpenboxEndToEnd, AWindowTheUserMovedStaysWhereItWasPut)
{
    const auto from = start.bounds.getCentre();
    ASSERT_TRUE (xdotool ({ "mousemove", str (from.x), str (from.y), "keydown", "alt", "mousedown", "1" }));
    for (int step = 0; step < 10; ++step)
        xdotool ({ "mousemove_relative", "--", "-30", "-12" });
    ASSERT_TRUE (xdotool ({ "mouseup", "1", "keyup", "alt" }));

    const auto end = restsShowingThePanel (*app, [&] (auto b) { return b.getX() < start.bounds.getX() - 200; }, "e2e-rest-moved.png",
                                           "moved by the user");
    EXPECT_EQ (sizeOf (end.bounds), askedWindow);
    EXPECT_EQ (end.bounds.getPosition(), start.bounds.getPosition() - juce::Point<int> (300, 120));
}
