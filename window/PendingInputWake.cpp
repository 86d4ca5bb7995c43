// The framework's X11 declarations are wanted here, and only here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/PendingInputWake.h"

namespace
{
// While events wait, how soon the queue is looked at again.
constexpr int retryMs = 10;
} // namespace

PendingInputWake::PendingInputWake (juce::Component& w) : window (w)
{
}

PendingInputWake::~PendingInputWake()
{
    stopTimer();
    cancelPendingUpdate();
}

void PendingInputWake::lookSoon()
{
   #if JUCE_LINUX || JUCE_BSD
    // After the current message, which for a paint also hands the picture to the X server.
    triggerAsyncUpdate();
   #endif
}

void PendingInputWake::handleAsyncUpdate()
{
    if (wakeIfInputWaits() || pictureOnItsWay())
        startTimer (retryMs);
}

void PendingInputWake::timerCallback()
{
    // The queue is looked at first: the framework's last asking for the picture's arrival
    // may have taken input in with it.
    if (! wakeIfInputWaits() && ! pictureOnItsWay())
        stopTimer();
}

bool PendingInputWake::pictureOnItsWay() const
{
   #if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr)
        return false;
    return windowSystem->getNumPaintsPendingForWindow ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle()) > 0;
   #else
    return false;
   #endif
}

bool PendingInputWake::wakeIfInputWaits()
{
   #if JUCE_LINUX || JUCE_BSD
    static_assert (sizeof (Atom) == sizeof (wakeType));
    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (peer == nullptr || display == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x11->xEventsQueued (display, QueuedAlready) == 0)
        return false;

    if (wakeType == None)
        wakeType = x11->xInternAtom (display, "MARLOCK_WAKE", False);

    // The framework ignores client messages of a type it does not know.
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    wake.xclient.message_type = wakeType;
    wake.xclient.format = 32;
    x11->xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
    x11->xFlush (display);
    return true;
   #else
    return false;
   #endif
}
