#pragma once

// For tests built with the framework's X11 declarations (JUCE_GUI_BASICS_INCLUDE_XHEADERS).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace testing_support
{
// Runs `send` on a connection of its own, as another client (a window manager, the X
// server's other users) would, until the X server has taken all of it.
inline void fromAnotherClient (const std::function<void (Display*)>& send)
{
    auto* x11 = juce::X11Symbols::getInstance();
    auto* other = x11->xOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    send (other);
    x11->xSync (other, False);
    x11->xCloseDisplay (other);
}
} // namespace testing_support
