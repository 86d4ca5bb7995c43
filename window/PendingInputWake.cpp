// The framework's X11 declarations are wanted here, and only here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/PendingInputWake.h"

PendingInputWake::PendingInputWake (juce::Component& w) : window (w)
{
   #if JUCE_LINUX || JUCE_BSD
    startTimerHz (20);
   #endif
}

PendingInputWake::~PendingInputWake()
{
    stopTimer();
}

void PendingInputWake::timerCallback()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (peer == nullptr || display == nullptr)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x11->xEventsQueued (display, QueuedAlready) == 0)
        return;

    // The framework ignores client messages of a type it does not know.
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    wake.xclient.message_type = x11->xInternAtom (display, "MARLOCK_WAKE", False);
    wake.xclient.format = 32;
    x11->xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
    x11->xFlush (display);
   #endif
}
