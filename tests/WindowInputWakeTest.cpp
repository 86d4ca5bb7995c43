// A click that reached Xlib's queue of the window's connection during one of the
// framework's round trips to the X server (a paint's, or the tooltip's poll of the mouse)
// is handled as soon as that is over, not when the X server next has something to say.
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, ...) come after the test framework's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "engine/PluginProcessor.h"
#include "support/DataFolderFixture.h"
#include "support/MessagePump.h"
#include "support/OpenEditor.h"
#include "support/Paint.h"

#if JUCE_LINUX || JUCE_BSD
namespace
{
using InputWake = DataFolderTest;

struct Presses : juce::MouseListener
{
    void mouseDown (const juce::MouseEvent&) override { ++count; }
    int count = 0;
};

// What the X server sends the window for a press or a release of the left button at (x, y).
XEvent button (int type, ::Window window, int x, int y)
{
    XEvent e {};
    e.xbutton.type = type;
    e.xbutton.window = window;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = Button1;
    e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    e.xbutton.same_screen = True;
    e.xbutton.time = CurrentTime;
    return e;
}

// Sends a click on the window from a connection of its own, as the X server would deliver
// it, and reads it into Xlib's queue on the window's connection by a round trip, which
// leaves that connection's socket with nothing to read.
void queueClick (::Window window)
{
    auto* x11 = juce::X11Symbols::getInstance();
    auto* other = x11->xOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        auto e = button (type, window, 200, 200);
        x11->xSendEvent (other, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    x11->xSync (other, False);
    x11->xCloseDisplay (other);

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    x11->xSync (display, False);
    ASSERT_GE (x11->xEventsQueued (display, QueuedAlready), 2);
}

::Window nativeWindow (juce::Component& c)
{
    return (::Window) (juce::pointer_sized_uint) c.getPeer()->getNativeHandle();
}

// The editor in a window of its own on the display, counting the presses it is told of.
struct ShownEditor
{
    ShownEditor()
    {
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        testing_support::pumpMessagesFor (300);
        editor->addMouseListener (&presses, true);
    }

    MarlockProcessor processor;
    Presses presses; // outlives the editor that tells it
    testing_support::OpenEditor editor { processor };
};
} // namespace

TEST_F (InputWake, AClickQueuedWhileTheWindowPaintedIsHandledOnceThePaintIsOver)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs an X display";

    ShownEditor shown;
    ASSERT_NE (shown.editor->getPeer(), nullptr);
    auto& editor = shown.editor;
    const auto& presses = shown.presses;

    queueClick (nativeWindow (*editor));
    if (HasFatalFailure())
        return;
    ASSERT_EQ (presses.count, 0);

    // The window paints (here into a picture of its own: the X server plays no part in it).
    juce::Image picture (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (picture);
        editor->paintEntireComponent (g, true);
    }

    EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return presses.count > 0; }, 1000))
        << "the click waits in Xlib's queue";
}

TEST_F (InputWake, AClickQueuedWhileAPictureWasOnItsWayIsHandledOnceItHasArrived)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs an X display";

    ShownEditor shown;
    ASSERT_NE (shown.editor->getPeer(), nullptr);
    auto& editor = shown.editor;
    const auto& presses = shown.presses;

    auto* windowSystem = juce::XWindowSystem::getInstance();
    const auto window = nativeWindow (*editor);

    // The mouse rests outside the window (on its title bar, say), so the tooltip asks for
    // nothing that would look at the queue.
    const juce::Point<int> away { 1919, 1079 };
    ASSERT_FALSE (editor->getScreenBounds().contains (away));
    {
        auto* x11 = juce::X11Symbols::getInstance();
        auto* display = windowSystem->getDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xWarpPointer (display, None, x11->xRootWindow (display, x11->xDefaultScreen (display)),
                           0, 0, 0, 0, away.x, away.y);
        x11->xSync (display, False);
    }
    testing_support::pumpMessagesFor (300);

    // The window paints and hands its picture to the X server, which has yet to say that
    // it arrived; the look after the paint finds nothing waiting.
    windowSystem->addPendingPaintForWindow (window);
    {
        juce::Image picture (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (picture);
        editor->paintEntireComponent (g, true);
    }
    testing_support::pumpMessagesFor (100);

    // At a later frame the framework asks whether the picture has arrived; the asking takes
    // a click into Xlib's queue along with the answer, and no paint follows.
    queueClick (window);
    windowSystem->removePendingPaintForWindow (window);
    if (HasFatalFailure())
        return;
    ASSERT_EQ (presses.count, 0);

    EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return presses.count > 0; }, 1000))
        << "the click waits in Xlib's queue";

    // The pointer goes back to where the click said it was, for the tests after this one.
    {
        auto* x11 = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xWarpPointer (windowSystem->getDisplay(), None, window, 0, 0, 0, 0, 200, 200);
        x11->xSync (windowSystem->getDisplay(), False);
    }
    testing_support::pumpMessagesFor (300);
}

TEST_F (InputWake, AClickQueuedWhileTheTooltipAskedWhereTheMouseIsIsHandledWithoutAPaint)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs an X display";

    ShownEditor shown;
    ASSERT_NE (shown.editor->getPeer(), nullptr);
    auto& editor = shown.editor;
    const auto& presses = shown.presses;

    // The mouse rests over the window, so the tooltip keeps asking what is under it.
    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = nativeWindow (*editor);
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xWarpPointer (display, None, window, 0, 0, 0, 0, 200, 200);
        x11->xSync (display, False);
    }
    testing_support::pumpMessagesFor (500); // the window has handled the move and painted what it shows for it

    queueClick (window);
    if (HasFatalFailure())
        return;
    ASSERT_EQ (presses.count, 0);

    EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return presses.count > 0; }, 1000))
        << "the click waits in Xlib's queue";
}
#endif
