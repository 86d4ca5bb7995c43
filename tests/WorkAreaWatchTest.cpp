// The work area watcher has the displays read again, and tells its listeners, when the
// root window's _NET_WORKAREA or size changed, and only then: a window manager writes the
// same work area again often, and each reading of the displays has the X server probe the
// monitors.
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, ...) come after the test framework's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/AnotherClient.h"
#include "support/MessagePump.h"
#include "support/Paint.h"
#include "window/WorkAreaWatch.h"

#include <functional>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
namespace
{
// A listener that counts what it was told, from its start to its end.
struct Counted : WorkAreaWatch::Listener
{
    Counted() { WorkAreaWatch::add (*this); }
    ~Counted() override { WorkAreaWatch::remove (*this); }
    void workAreaChanged() override { ++told; }
    int told = 0;
};

using Area = std::vector<long>;

// What a window manager does: the area windows may take on each desktop, on the root.
void writeWorkArea (const Area& area)
{
    testing_support::fromAnotherClient ([&] (Display* other) {
        auto* x11 = juce::X11Symbols::getInstance();
        const auto atom = x11->xInternAtom (other, "_NET_WORKAREA", False);
        if (area.empty())
            x11->xDeleteProperty (other, x11->xDefaultRootWindow (other), atom);
        else
            x11->xChangeProperty (other, x11->xDefaultRootWindow (other), atom, XA_CARDINAL, 32, PropModeReplace,
                                  reinterpret_cast<const unsigned char*> (area.data()), (int) area.size());
    });
}

Area readWorkArea()
{
    Area area;
    testing_support::fromAnotherClient ([&] (Display* other) {
        auto* x11 = juce::X11Symbols::getInstance();
        const juce::XWindowSystemUtilities::GetXProperty property (other, x11->xDefaultRootWindow (other),
                                                                   x11->xInternAtom (other, "_NET_WORKAREA", False),
                                                                   0, 1024, false, XA_CARDINAL);
        if (property.success && property.actualFormat == 32)
            area.assign (reinterpret_cast<const long*> (property.data), reinterpret_cast<const long*> (property.data) + property.numItems);
    });
    return area;
}

// What the X server tells of the root when the screen is resized. Sent, so that the
// other checks' screen stays as it is; the watcher reads the size from the event.
void tellRootSize (juce::Point<int> size)
{
    testing_support::fromAnotherClient ([&] (Display* other) {
        auto* x11 = juce::X11Symbols::getInstance();
        XEvent e {};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.event = e.xconfigure.window = x11->xDefaultRootWindow (other);
        e.xconfigure.width = size.x;
        e.xconfigure.height = size.y;
        x11->xSendEvent (other, e.xconfigure.window, False, StructureNotifyMask, &e);
    });
}

juce::Point<int> rootSize()
{
    juce::Point<int> size;
    testing_support::fromAnotherClient ([&] (Display* other) {
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        juce::X11Symbols::getInstance()->xGetGeometry (other, juce::X11Symbols::getInstance()->xDefaultRootWindow (other),
                                                       &root, &x, &y, &width, &height, &border, &depth);
        size = { (int) width, (int) height };
    });
    return size;
}

// Runs the message loop until nothing is left for it to do. The X server has sent the
// watcher what another client's request made of it before that client heard back, so
// once the loop is idle the watcher has read it.
bool readAllThatCame()
{
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (juce::dispatchNextMessageOnSystemQueue (true))
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
    return true;
}
} // namespace

TEST (WorkAreaWatch, TellsOfAWorkAreaOrScreenSizeOnlyWhenItChanged)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs an X display";

    // First: the watcher starts the framework's X connection, and with it the library that
    // the other client below speaks through.
    Counted listener;
    // The screen as the other checks know it comes back at the end.
    const struct Kept
    {
        Area area = readWorkArea();
        ~Kept()
        {
            writeWorkArea (area);
            readAllThatCame();
        }
    } kept;
    const auto size = rootSize();
    const Area first { 0, 24, 640, 456 }, second { 0, 24, 640, 432 };
    ASSERT_NE (kept.area, first);

    struct Step
    {
        const char* what;
        std::function<void()> tell;
        bool changes;
    };
    const Step steps[] = {
        { "a new work area", [&] { writeWorkArea (first); }, true },
        { "the same work area again", [&] { writeWorkArea (first); }, false },
        { "the same work area once more", [&] { writeWorkArea (first); }, false },
        { "another work area", [&] { writeWorkArea (second); }, true },
        { "the screen's size, unchanged", [&] { tellRootSize (size); }, false },
        { "a new screen size", [&] { tellRootSize (size + juce::Point<int> (200, 100)); }, true },
        { "the new screen size again", [&] { tellRootSize (size + juce::Point<int> (200, 100)); }, false },
        { "the screen's size as it was", [&] { tellRootSize (size); }, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto before = listener.told;
        step.tell();
        if (step.changes)
            EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return listener.told > before; }, 10000)) << "the change was not told";
        ASSERT_TRUE (readAllThatCame()) << "the message loop never fell idle";
        EXPECT_EQ (listener.told - before, step.changes ? 1 : 0);
    }
}
#endif
