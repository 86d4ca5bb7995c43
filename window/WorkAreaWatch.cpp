// The framework's X11 declarations are wanted here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/WorkAreaWatch.h"

#include <utility>

#if JUCE_LINUX || JUCE_BSD
namespace
{
// The root's _NET_WORKAREA (x, y, width, height for each desktop); empty when it has none.
std::vector<long> readWorkArea (Display* display, Window root, Atom workArea)
{
    const juce::XWindowSystemUtilities::GetXProperty property (display, root, workArea, 0, 1024, false, XA_CARDINAL);
    if (! property.success || property.actualFormat != 32)
        return {};
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const long*> (property.data);
    return { items, items + property.numItems };
}

juce::Point<int> sizeOf (Display* display, Window root)
{
    Window parent = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (! juce::X11Symbols::getInstance()->xGetGeometry (display, root, &parent, &x, &y, &width, &height, &border, &depth))
        return {};
    return { (int) width, (int) height };
}
} // namespace
#endif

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
    {
        // Watched before it is read: a change in between is told as well.
        const auto root = x11->xRootWindow (display, screen);
        x11->xSelectInput (display, root, StructureNotifyMask | PropertyChangeMask);
        const auto size = sizeOf (display, root);
        roots.push_back ({ root, size.x, size.y, readWorkArea (display, root, (Atom) workArea) });
    }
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
        for (auto& root : roots)
        {
            // Nothing but the root windows is watched: a configure is a screen's size.
            if (event.type == ConfigureNotify && event.xconfigure.window == root.window)
            {
                const auto width = std::exchange (root.width, event.xconfigure.width);
                const auto height = std::exchange (root.height, event.xconfigure.height);
                changed = changed || width != root.width || height != root.height;
            }
            else if (event.type == PropertyNotify && event.xproperty.window == root.window && event.xproperty.atom == (Atom) workArea)
            {
                auto now = readWorkArea (display, root.window, (Atom) workArea);
                changed = changed || now != root.workArea;
                root.workArea = std::move (now);
            }
        }
    }
    if (! changed)
        return;
    // Reading them again is public, though the framework hands its displays out as const.
    const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).refresh();
    listeners.call ([] (Listener& l) { l.workAreaChanged(); });
   #endif
}
