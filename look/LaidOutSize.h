#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace theme
{
// Keeps a window that has laid itself out (a message box, a dialog) at the size it asked
// for. It passes through a size per part as its parts are added, and under a window
// manager each of those sizes is a request of its own, which the manager may answer after
// the last one: the window is then cut short, its field or its buttons out of sight. When
// the window, on the screen, is given another size, it asks for its own again (a few
// times at most, should the manager insist). Goes with the window.
void keepLaidOutSize (juce::Component& window);
} // namespace theme
