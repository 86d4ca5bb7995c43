// A message box or dialog keeps the size it laid itself out at: under a window manager
// the sizes it passed through as its parts were added are requests of their own, and
// an answer to an early one may come last, cutting the window short.
#include "look/Look.h"
#include "presets/PresetList.h"
#include "support/MessagePump.h"
#include "support/Paint.h"
#include "window/SavePresetDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Xlib's macros (None, Bool, ...) after everything else.
#include <X11/Xlib.h>

namespace
{
// The window's size as the X server has it.
juce::Point<int> serverSize (Display* display, Window window)
{
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth);
    return { (int) width, (int) height };
}

// Shows `window`, then gives its X window a shorter size from another connection, as a
// window manager answering an early request last would; true when it takes its own size
// again within a second, in the X server as in the framework.
::testing::AssertionResult takesItsSizeAgain (juce::Component& window, const std::function<void()>& show)
{
    show();
    testing_support::pumpMessagesFor (200);
    if (window.getPeer() == nullptr)
        return ::testing::AssertionFailure() << "not on the screen";
    const juce::Point<int> laidOut { window.getWidth(), window.getHeight() };

    auto* other = XOpenDisplay (nullptr);
    if (other == nullptr)
        return ::testing::AssertionFailure() << "no X display";
    const auto handle = (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    XResizeWindow (other, handle, (unsigned) laidOut.x, (unsigned) (laidOut.y - 60));
    XSync (other, False);
    const bool back = testing_support::pumpMessagesUntil ([&] {
        return juce::Point<int> (window.getWidth(), window.getHeight()) == laidOut && serverSize (other, handle) == laidOut;
    }, 1000);
    const auto last = serverSize (other, handle);
    XCloseDisplay (other);
    if (back)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "laid out " << laidOut.x << " x " << laidOut.y << ", left at " << window.getWidth()
                                         << " x " << window.getHeight() << " (the X server: " << last.x << " x " << last.y << ")";
}
} // namespace

TEST (LaidOutSize, ADialogOrMessageBoxCutShortTakesItsSizeAgain)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs a display";

    juce::Component owner;
    owner.setBounds (100, 100, 1120, 720);
    {
        SavePresetDialog dialog ("Golden Ripple (mine)", mlx::presetCategories(), 6, owner);
        EXPECT_TRUE (takesItsSizeAgain (dialog, [&] { dialog.enterModalState (false); }));
        dialog.exitModalState (0);
    }
    {
        theme::Look look;
        std::unique_ptr<juce::AlertWindow> box (look.createAlertWindow ("Marlock presets", "The preset \"Night Bus\" was not saved.",
                                                                        "OK", {}, {}, juce::MessageBoxIconType::WarningIcon, 1, &owner));
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (takesItsSizeAgain (*box, [&] { box->enterModalState (false); }));
        box->exitModalState (0);
        box.reset(); // before the look it draws with
    }
    testing_support::pumpMessagesFor (20);
}
