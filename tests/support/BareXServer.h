#pragma once

namespace testing_support
{
// JUCE, when not a standalone app, installs no X error handler, and it reads
// window-manager atoms "if they exist": on a bare X server (Xvfb, no window
// manager) they don't, and the first window on the desktop kills the process.
// Creates those atoms on the display, if there is one; call before JUCE starts.
void prepareBareXServer();

// The standalone app ignores X errors (JUCE installs its handler there); a test process
// gets Xlib's default, which exits. Many test processes share one display, so a window
// JUCE asks about (the one holding the input focus, say) may belong to another process
// and be gone already: the same benign BadWindow the app ignores must not end the run.
void ignoreXErrorsAsTheAppDoes();
} // namespace testing_support
