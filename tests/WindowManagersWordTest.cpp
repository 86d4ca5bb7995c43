// A window manager answers each request the app makes of a window with a ConfigureNotify
// of its own making that says where the window is, late on a busy machine. The framework
// takes any ConfigureNotify on a window with the window manager's title bar for that
// title bar being dragged, and closes the menu open over it. Told again where the window
// already is, the app keeps its menu open; a window that really moves still closes it.
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, ...) come after the test framework's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/AnotherClient.h"
#include "support/DataFolderFixture.h"
#include "support/MessagePump.h"
#include "support/Paint.h"
#include "window/DisplayQueueWatch.h"

#include <functional>

#if JUCE_LINUX || JUCE_BSD
namespace
{
using WindowManagersWord = DataFolderTest;

// What a reparenting window manager sends a window it has at `area` on the screen.
void sendPlace (::Window window, juce::Rectangle<int> area)
{
    testing_support::fromAnotherClient ([&] (Display* other) {
        XEvent e {};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.event = window;
        e.xconfigure.window = window;
        e.xconfigure.x = area.getX();
        e.xconfigure.y = area.getY();
        e.xconfigure.width = area.getWidth();
        e.xconfigure.height = area.getHeight();
        juce::X11Symbols::getInstance()->xSendEvent (other, window, False, StructureNotifyMask, &e);
    });
}

// What a window manager that leaves windows where they are does: it sets the window's
// bounds itself, and the X server tells the window.
void setPlace (::Window window, juce::Rectangle<int> area)
{
    testing_support::fromAnotherClient ([&] (Display* other) {
        juce::X11Symbols::getInstance()->xMoveResizeWindow (other, window, area.getX(), area.getY(),
                                                             (unsigned) area.getWidth(), (unsigned) area.getHeight());
    });
}

// What a window manager sends when the user closes a window from its title bar.
void askToClose (::Window window)
{
    testing_support::fromAnotherClient ([&] (Display* other) {
        auto* x11 = juce::X11Symbols::getInstance();
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = x11->xInternAtom (other, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long) x11->xInternAtom (other, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        x11->xSendEvent (other, window, False, NoEventMask, &e);
    });
}

bool aMenuIsOpen()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

// A window of the app that has the window manager's title bar (a dialog's), holding the
// keyboard, with a menu open over it.
struct TitledWindowWithAMenu
{
    TitledWindowWithAMenu()
    {
        DisplayQueueWatch::watch();
        window.setBounds (area);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        window.setWantsKeyboardFocus (true);
        testing_support::pumpMessagesFor (300);
        window.toFront (true);
        window.grabKeyboardFocus();
        testing_support::pumpMessagesFor (300);
    }

    ~TitledWindowWithAMenu()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        testing_support::pumpMessagesFor (100);
    }

    ::Window native() const { return (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle(); }

    // Whether the framework has handled all that the X server has sent the window so far:
    // it handles a window's events in the order they came, and a request to close the
    // window, sent last, has reached it.
    bool handledAllSentSoFar()
    {
        const auto before = window.closeRequests;
        askToClose (native());
        return testing_support::pumpMessagesUntil ([&] { return window.closeRequests > before; }, 10000);
    }

    void openMenu()
    {
        juce::PopupMenu menu;
        menu.addItem (1, "ALSA");
        menu.addItem (2, "JACK");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&window));
        testing_support::pumpMessagesUntil (aMenuIsOpen, 2000);
    }

    // A dialog that stays open, counting the requests to close it.
    struct Dialog : juce::Component
    {
        void userTriedToCloseWindow() override { ++closeRequests; }
        int closeRequests = 0;
    };

    const juce::Rectangle<int> area { 300, 200, 400, 300 };
    Dialog window;
};
} // namespace

TEST_F (WindowManagersWord, AMenuStaysOpenUnlessItsWindowMoves)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs an X display";

    struct Case
    {
        const char* what;
        void (*tell) (::Window, juce::Rectangle<int>);
        juce::Rectangle<int> (*then) (juce::Rectangle<int>);
        bool placed; // the window is then where it was told to be (else it only heard so)
        bool menuStaysOpen;
    };
    const Case cases[] = {
        { "a window manager's late word, the window where it was", sendPlace, [] (auto a) { return a; }, false, true },
        { "a window manager's word, the window resized where it was", sendPlace, [] (auto a) { return a.withHeight (200); }, false, true },
        { "a window manager's word, the window moved", sendPlace, [] (auto a) { return a.translated (40, 30); }, false, false },
        { "the X server's word, the window resized where it was", setPlace, [] (auto a) { return a.withHeight (200); }, true, true },
        { "the X server's word, the window moved", setPlace, [] (auto a) { return a.translated (40, 30); }, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TitledWindowWithAMenu shown;
        ASSERT_NE (shown.window.getPeer(), nullptr);
        c.tell (shown.native(), shown.area); // where the window first was
        ASSERT_TRUE (shown.handledAllSentSoFar()) << "the first word was never handled";

        shown.openMenu();
        ASSERT_TRUE (aMenuIsOpen()) << "the menu did not open";
        testing_support::pumpMessagesFor (300);
        ASSERT_TRUE (aMenuIsOpen()) << "the menu closed by itself";

        // Decided once the framework has handled the word, however long a busy machine
        // takes over it.
        const auto then = c.then (shown.area);
        c.tell (shown.native(), then);
        ASSERT_TRUE (shown.handledAllSentSoFar()) << "the word was never handled";
        EXPECT_EQ (shown.window.getScreenBounds().toString(), (c.placed ? then : shown.area).toString())
            << "the framework did not read the window's bounds";
        if (c.menuStaysOpen)
            EXPECT_TRUE (aMenuIsOpen()) << "the menu closed";
        else
            EXPECT_TRUE (testing_support::pumpMessagesUntil ([] { return ! aMenuIsOpen(); }, 10000)) << "the menu stayed open";
    }
}
#endif
