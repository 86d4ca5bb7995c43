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

    void openMenu()
    {
        juce::PopupMenu menu;
        menu.addItem (1, "ALSA");
        menu.addItem (2, "JACK");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&window));
        testing_support::pumpMessagesUntil (aMenuIsOpen, 2000);
    }

    const juce::Rectangle<int> area { 300, 200, 400, 300 };
    juce::Component window;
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
        bool menuStaysOpen;
    };
    const Case cases[] = {
        { "a window manager's late word, the window where it was", sendPlace, [] (auto a) { return a; }, true },
        { "a window manager's word, the window resized where it was", sendPlace, [] (auto a) { return a.withHeight (200); }, true },
        { "a window manager's word, the window moved", sendPlace, [] (auto a) { return a.translated (40, 30); }, false },
        { "the X server's word, the window resized where it was", setPlace, [] (auto a) { return a.withHeight (200); }, true },
        { "the X server's word, the window moved", setPlace, [] (auto a) { return a.translated (40, 30); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TitledWindowWithAMenu shown;
        ASSERT_NE (shown.window.getPeer(), nullptr);
        c.tell (shown.native(), shown.area); // where the window first was
        testing_support::pumpMessagesFor (200);

        shown.openMenu();
        ASSERT_TRUE (aMenuIsOpen()) << "the menu did not open";
        testing_support::pumpMessagesFor (300);
        ASSERT_TRUE (aMenuIsOpen()) << "the menu closed by itself";

        c.tell (shown.native(), c.then (shown.area));
        if (c.menuStaysOpen)
        {
            testing_support::pumpMessagesFor (300);
            EXPECT_TRUE (aMenuIsOpen()) << "the menu closed";
        }
        else
        {
            EXPECT_TRUE (testing_support::pumpMessagesUntil ([] { return ! aMenuIsOpen(); }, 2000)) << "the menu stayed open";
        }
    }
}
#endif
