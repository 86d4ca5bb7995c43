// The built app opens at the size the user asked for wherever that fits: a start on a
// small screen, a window manager's late answer to an earlier request, and a screen that
// grows while the app runs all leave the window at the asked scale once there is room for
// it, and the scale kept for the next start is still the user's.
#include <gtest/gtest.h>

#include "AppRun.h"
#include "AppHome.h"
#include "PrivateScreen.h"
#include "SavedFiles.h"

#include <X11/extensions/Xrandr.h>

#include <optional>
#include <string>
#include <unistd.h>

namespace
{
using namespace apprun;

// The test's home for the app, and the scale the state kept by the standalone host holds
// (a float kept as a double); nothing when it holds none.
struct Home : AppHome
{
    Home() : AppHome ("marlock-size-") {}

    std::optional<float> stateScale() const
    {
        if (const auto state = savedfiles::processorState (home); state != nullptr && state->hasAttribute ("uiScale"))
            return (float) state->getDoubleAttribute ("uiScale");
        return std::nullopt;
    }
};

constexpr int askedWidth = 1120;

// Whether the window, once it has taken a size of its own and settled, fits in `screen`
// and is smaller than asked.
bool fittedInto (App& app, juce::Rectangle<int> screen)
{
    constexpr int smallest = 700;
    return waitUntil ([&] { return app.currentBounds().getWidth() >= smallest; }, 60s) && app.settled().isValid()
        && screen.contains (app.bounds()) && app.bounds().getWidth() < askedWidth;
}

int millimetres (int pixels) { return (int) (pixels * 25.4 / 96.0); }

// The screen's own size through RandR, leaving its monitor's mode as it is.
void setScreenSize (Display* display, int width, int height)
{
    XRRSetScreenSize (display, DefaultRootWindow (display), width, height, millimetres (width), millimetres (height));
    XSync (display, False);
}

// The one monitor's mode through RandR (made when the server has none of that size),
// leaving the screen's size as it is; the monitor must fit in the screen.
bool setMonitorMode (Display* display, int width, int height)
{
    const auto root = DefaultRootWindow (display);
    auto* resources = XRRGetScreenResources (display, root);
    if (resources == nullptr || resources->noutput < 1 || resources->ncrtc < 1)
        return false;
    RRMode mode = 0;
    for (int i = 0; i < resources->nmode; ++i)
        if ((int) resources->modes[i].width == width && (int) resources->modes[i].height == height)
            mode = resources->modes[i].id;
    if (mode == 0)
    {
        const auto name = std::to_string (width) + "x" + std::to_string (height);
        XRRModeInfo info {};
        info.width = (unsigned) width;
        info.height = (unsigned) height;
        info.hTotal = (unsigned) width;
        info.vTotal = (unsigned) height;
        info.dotClock = 60ul * (unsigned long) (width * height);
        info.name = const_cast<char*> (name.c_str());
        info.nameLength = (unsigned) name.size();
        mode = XRRCreateMode (display, root, &info);
        XRRAddOutputMode (display, resources->outputs[0], mode);
    }
    const auto set = XRRSetCrtcConfig (display, resources, resources->crtcs[0], CurrentTime, 0, 0, mode, RR_Rotate_0,
                                       &resources->outputs[0], 1);
    XRRFreeScreenResources (resources);
    XSync (display, False);
    return set == Success;
}

// The screen's size through RandR, as when a display is resized: the one output's mode
// and the screen, in the order that keeps the output inside the screen.
bool resizeScreen (Display* display, int width, int height)
{
    Window root = 0;
    int x = 0, y = 0;
    unsigned int screenWidth = 0, screenHeight = 0, border = 0, depth = 0;
    XGetGeometry (display, DefaultRootWindow (display), &root, &x, &y, &screenWidth, &screenHeight, &border, &depth);
    const bool growing = (int) screenWidth < width || (int) screenHeight < height;
    if (growing)
        setScreenSize (display, width, height);
    const bool set = setMonitorMode (display, width, height);
    if (! growing)
        setScreenSize (display, width, height);
    return set;
}

struct WindowSizeEndToEnd : ::testing::Test
{
    void SetUp() override
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        ASSERT_TRUE (home.made) << home.home.getFullPathName();
    }

    Home home;
};
} // namespace

// A start on a small screen fits the window to it; the next start, on a large screen,
// opens at the scale asked for: the small screen's is not kept as the user's.
TEST_F (WindowSizeEndToEnd, AStartOnASmallScreenLeavesTheNextAtTheAskedScale)
{
    {
        const juce::Rectangle<int> screen (0, 0, 1024, 600);
        PrivateScreen small (screen.getWidth(), screen.getHeight());
        ASSERT_NE (small.display, nullptr) << "no private X server (Xvfb -displayfd)";
        App app (small.display, home.home, home.options);
        ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared";
        EXPECT_TRUE (fittedInto (app, screen)) << app.bounds().toString() << ", the app " << app.state() << ", window " << app.window << "; windows:" << app.windowsOnScreen();
        savePicture (app.settled(), "e2e-size-small-screen.png");
        EXPECT_TRUE (app.closeAndWait());
    }
    EXPECT_EQ (savedfiles::savedScale (home.home), "0.800");
    EXPECT_EQ (home.stateScale(), std::optional<float> (0.8f));

    PrivateScreen large (1920, 1080);
    ASSERT_NE (large.display, nullptr) << "no private X server (Xvfb -displayfd)";
    App app (large.display, home.home, home.options);
    ASSERT_NE (app.window, 0u);
    EXPECT_TRUE (app.waitForEditorWidth (askedWidth)) << app.bounds().toString();
    EXPECT_TRUE (app.closeAndWait());
}

// A window manager's late answer to an earlier request gives the window the smallest size
// its limits allow: the window goes back to the asked size, and the asked scale is kept.
TEST_F (WindowSizeEndToEnd, AWindowManagersLateAnswerLeavesTheAskedScale)
{
    PrivateScreen screen (1920, 1080);
    ASSERT_NE (screen.display, nullptr) << "no private X server (Xvfb -displayfd)";
    App app (screen.display, home.home, home.options);
    ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared";
    ASSERT_TRUE (app.waitForEditorWidth (askedWidth)) << app.bounds().toString();
    ASSERT_TRUE (app.settled().isValid()) << "the window's first paints did not end";
    const auto asked = app.bounds();

    // Sent as the window manager sends it: the window is given the size, then told.
    XMoveResizeWindow (screen.display, app.window, 0, 0, 708, 484);
    XSync (screen.display, False);
    EXPECT_TRUE (waitUntil ([&] { return app.bounds().getWidth() == asked.getWidth() && app.bounds().getHeight() == asked.getHeight(); }, 60s))
        << "the window stayed at " << app.bounds().toString();
    EXPECT_TRUE (app.closeAndWait());
    EXPECT_EQ (savedfiles::savedScale (home.home), "0.800");
    EXPECT_EQ (home.stateScale(), std::optional<float> (0.8f));
}

// A screen too small for the asked scale, resized while the app runs to one large enough:
// the window grows to the asked scale.
TEST_F (WindowSizeEndToEnd, AScreenThatGrowsTakesTheWindowToTheAskedScale)
{
    PrivateScreen screen (1920, 1080);
    ASSERT_NE (screen.display, nullptr) << "no private X server (Xvfb -displayfd)";
    int event = 0, error = 0;
    ASSERT_TRUE (XRRQueryExtension (screen.display, &event, &error)) << "the X server has no RandR";
    ASSERT_TRUE (resizeScreen (screen.display, 1024, 600));

    App app (screen.display, home.home, home.options);
    ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared";
    EXPECT_TRUE (fittedInto (app, { 0, 0, 1024, 600 })) << app.bounds().toString() << ", the app " << app.state() << ", window " << app.window << "; windows:" << app.windowsOnScreen();

    ASSERT_TRUE (resizeScreen (screen.display, 1920, 1080));
    EXPECT_TRUE (app.waitForEditorWidth (askedWidth)) << app.bounds().toString();
    savePicture (app.settled(), "e2e-size-screen-grown.png");
    EXPECT_TRUE (app.closeAndWait());
    EXPECT_EQ (savedfiles::savedScale (home.home), "0.800");
}

// A monitor given a larger mode on a screen that was large enough already: the screen
// keeps its size, and only RandR tells of the monitor. The window grows to the asked scale.
TEST_F (WindowSizeEndToEnd, AMonitorGivenALargerModeTakesTheWindowToTheAskedScale)
{
    PrivateScreen screen (1920, 1080);
    ASSERT_NE (screen.display, nullptr) << "no private X server (Xvfb -displayfd)";
    int event = 0, error = 0;
    ASSERT_TRUE (XRRQueryExtension (screen.display, &event, &error)) << "the X server has no RandR";
    ASSERT_TRUE (resizeScreen (screen.display, 1024, 600));
    setScreenSize (screen.display, 1920, 1080);

    App app (screen.display, home.home, home.options);
    ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared";
    EXPECT_TRUE (fittedInto (app, { 0, 0, 1024, 600 })) << app.bounds().toString() << ", the app " << app.state();

    ASSERT_TRUE (setMonitorMode (screen.display, 1920, 1080));
    EXPECT_TRUE (app.waitForEditorWidth (askedWidth)) << app.bounds().toString();
    EXPECT_TRUE (app.closeAndWait());
    EXPECT_EQ (savedfiles::savedScale (home.home), "0.800");
}
