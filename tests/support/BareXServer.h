#pragma once

namespace testing_support
{
// JUCE, when not a standalone app, installs no X error handler, and it reads
// window-manager atoms "if they exist": on a bare X server (Xvfb, no window
// manager) they don't, and the first window on the desktop kills the process.
// Creates those atoms on the display, if there is one; call before JUCE starts.
void prepareBareXServer();
} // namespace testing_support
