// The framework's X11 declarations are wanted here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/WorkAreaWatch.h"

JUCE_IMPLEMENT_SINGLETON (WorkAreaWatch)

void WorkAreaWatch::add (Listener& listener)
{
    getInstance()->listeners.add (&listener);
}

void WorkAreaWatch::remove (Listener& listener)
{
    if (auto* watch = getInstanceWithoutCreating())
        watch->listeners.remove (&listener);
}

WorkAreaWatch::WorkAreaWatch()
{
   #if JUCE_LINUX || JUCE_BSD
    // On the display the framework uses; the framework's own connection hands the root
    // window's events to no one.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* frameworks = windowSystem->getDisplay();
    if (frameworks == nullptr)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = x11->xOpenDisplay (DisplayString (frameworks));
    if (display == nullptr)
        return;
    connection = display;
    workArea = x11->xInternAtom (display, "_NET_WORKAREA", False);
    for (int screen = 0; screen < x11->xScreenCount (display); ++screen)
        x11->xSelectInput (display, x11->xRootWindow (display, screen), StructureNotifyMask | PropertyChangeMask);
    x11->xFlush (display);
    juce::LinuxEventLoop::registerFdCallback (x11->xConnectionNumber (display), [this] (int) { readEvents(); });
   #endif
}

WorkAreaWatch::~WorkAreaWatch()
{
   #if JUCE_LINUX || JUCE_BSD
    if (auto* display = static_cast<Display*> (connection))
    {
        auto* x11 = juce::X11Symbols::getInstance();
        juce::LinuxEventLoop::unregisterFdCallback (x11->xConnectionNumber (display));
        x11->xCloseDisplay (display);
    }
   #endif
    clearSingletonInstance();
}

void WorkAreaWatch::readEvents()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = static_cast<Display*> (connection);
    auto* x11 = juce::X11Symbols::getInstance();
    bool changed = false;
    while (x11->xPending (display) > 0)
    {
        XEvent event {};
        x11->xNextEvent (display, &event);
        // Nothing but the root windows is watched: a configure is a screen's new size.
        changed = changed || event.type == ConfigureNotify
               || (event.type == PropertyNotify && event.xproperty.atom == (Atom) workArea);
    }
    if (! changed)
        return;
    // Reading them again is public, though the framework hands its displays out as const.
    const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).refresh();
    listeners.call ([] (Listener& l) { l.workAreaChanged(); });
   #endif
}
