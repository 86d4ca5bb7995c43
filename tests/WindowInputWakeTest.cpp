// An event that reached Xlib's queue of the app's connection during any of the
// framework's calls to the X server (a paint's, the tooltip's poll of the mouse, a look
// for another window's picture) is handled as soon as that call is over, whichever of the
// app's windows it is for, not when the X server next has something to say.
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, ...) come after the test framework's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "engine/PluginProcessor.h"
#include "support/AnotherClient.h"
#include "support/DataFolderFixture.h"
#include "support/MessagePump.h"
#include "support/OpenEditor.h"
#include "support/Paint.h"
#include "window/DisplayQueueWatch.h"

#include <functional>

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

// A click on the window as the X server would deliver it, sent by `other`.
void sendClick (Display* other, ::Window window)
{
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        auto e = button (type, window, 200, 200);
        juce::X11Symbols::getInstance()->xSendEvent (other, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
}

// What the X server sends a window that must be drawn again, as another client's clearing
// of all of it makes the server send.
void sendExposure (Display* other, ::Window window)
{
    juce::X11Symbols::getInstance()->xClearArea (other, window, 0, 0, 0, 0, True);
}

int queuedEvents()
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (juce::XWindowSystem::getInstance()->getDisplay(), QueuedAlready);
}

// Sends a click on the window from a connection of its own, as the X server would deliver
// it, and reads it into Xlib's queue on the window's connection by a round trip, which
// leaves that connection's socket with nothing to read.
void queueClick (::Window window)
{
    testing_support::fromAnotherClient ([window] (Display* other) { sendClick (other, window); });
    if (::testing::Test::HasFatalFailure())
        return;

    auto* x11 = juce::X11Symbols::getInstance();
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

// The screen's bottom-right pixel: outside every window the tests open.
juce::Point<int> screenCorner()
{
    const auto area = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
    return area.getBottomRight() - juce::Point<int> (1, 1);
}

// A component of the app that counts the presses and the paints it is told of.
struct Probe : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkslategrey);
    }

    int presses = 0, paints = 0;
};

// The editor and a second window of the app beside it (a menu, a dialog). With the mouse
// resting away from both nothing is painted, and the tooltip finds nothing to show. A
// probe in a corner of the editor counts the editor's paints.
struct TwoWindows
{
    TwoWindows()
    {
        shown.editor->addAndMakeVisible (inEditor);
        inEditor.setBounds (0, 0, 120, 80);
        second.setBounds (1300, 100, 400, 300); // the clicks land at (200, 200)
        second.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        second.setVisible (true);
        testing_support::pumpMessagesFor (300);
    }

    ShownEditor shown;
    Probe inEditor, second;
};

// The pointer, moved to a point of the screen until the end of the scope.
struct PointerAt
{
    explicit PointerAt (juce::Point<int> p) : before (juce::Desktop::getMousePosition()) { moveTo (p); }
    ~PointerAt() { moveTo (before); }

    static void moveTo (juce::Point<int> p)
    {
        auto* x11 = juce::X11Symbols::getInstance();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xWarpPointer (display, None, x11->xRootWindow (display, x11->xDefaultScreen (display)), 0, 0, 0, 0, p.x, p.y);
        x11->xSync (display, False);
    }

    const juce::Point<int> before;
};

// Calls of the framework's that read the connection outside its own reader of it: each
// takes whatever has arrived into Xlib's queue and leaves the socket with nothing to read.
void roundTripAbout (::Window window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes);
}

void askWhereTheMouseIs (::Window)
{
    juce::Desktop::getMousePosition();
}

// The look, at a frame, for the X server's word that a picture of the window has arrived.
void lookForPictureOf (::Window window)
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    windowSystem->addPendingPaintForWindow (window);
    juce::Thread::sleep (100); // what was sent has reached the socket
    windowSystem->processPendingPaintsForWindow (window);
    windowSystem->removePendingPaintForWindow (window);
}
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
    const auto away = screenCorner();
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

TEST_F (InputWake, AnEventTakenIntoTheQueueByAnyCallIsHandledWhicheverWindowItIsFor)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs an X display";

    TwoWindows windows;
    auto& editor = *windows.shown.editor;
    auto& second = windows.second;
    ASSERT_NE (editor.getPeer(), nullptr);
    ASSERT_NE (second.getPeer(), nullptr);
    const auto editorWindow = nativeWindow (editor), secondWindow = nativeWindow (second);

    const auto away = screenCorner();
    ASSERT_FALSE (editor.getScreenBounds().contains (away));
    ASSERT_FALSE (second.getScreenBounds().contains (away));
    const PointerAt resting (away);

    enum class Arrival { click, exposure };
    struct Case
    {
        const char* what;
        Arrival arrival;
        bool forEditor;              // else for the second window
        void (*takeIn) (::Window);   // called with the window the arrival is not for
    };
    const Case cases[] = {
        { "a click on the editor, taken in by a round trip about the second window", Arrival::click, true, roundTripAbout },
        { "a click on the second window, taken in by a round trip about the editor", Arrival::click, false, roundTripAbout },
        { "a click on the second window, taken in by asking where the mouse is", Arrival::click, false, askWhereTheMouseIs },
        { "an exposure of the editor, taken in by the look for the second window's picture", Arrival::exposure, true, lookForPictureOf },
        { "an exposure of the second window, taken in by the look for the editor's picture", Arrival::exposure, false, lookForPictureOf },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testing_support::pumpMessagesFor (300); // the windows are at rest

        const auto target = c.forEditor ? editorWindow : secondWindow;
        const auto handled = [&] {
            if (c.arrival == Arrival::click)
                return c.forEditor ? windows.shown.presses.count : second.presses;
            return c.forEditor ? windows.inEditor.paints : second.paints;
        };
        const auto before = handled();
        const auto queuedBefore = queuedEvents();

        testing_support::fromAnotherClient ([&] (Display* other) {
            c.arrival == Arrival::click ? sendClick (other, target) : sendExposure (other, target);
        });
        if (HasFatalFailure())
            return;
        c.takeIn (c.forEditor ? secondWindow : editorWindow);
        ASSERT_GT (queuedEvents(), queuedBefore) << "nothing was taken into Xlib's queue";
        ASSERT_EQ (handled(), before);

        EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return handled() > before; }, 1000))
            << "the event waits in Xlib's queue";
    }
}
TEST_F (InputWake, AClickQueuedBeforeTheWatchBeganIsHandledOnceItBegins)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs an X display";

    // A window of the app before any editor has started the watch.
    DisplayQueueWatch::deleteInstance();
    Probe window;
    window.setBounds (100, 100, 400, 300);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    testing_support::pumpMessagesFor (300);
    ASSERT_NE (window.getPeer(), nullptr);

    queueClick (nativeWindow (window));
    if (HasFatalFailure())
        return;
    ASSERT_EQ (window.presses, 0);

    DisplayQueueWatch::watch();
    EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return window.presses > 0; }, 1000))
        << "the click queued before the watch began waits in Xlib's queue";
}
#endif
