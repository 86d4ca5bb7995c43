// The framework's X11 declarations are wanted here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/WorkAreaWatch.h"

#include <utility>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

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

// A monitor's mode is set apart from the screen's size, often after it: the displays read
// as the root takes its new size may still show the old mode. RandR tells of both, to a
// connection that asks; the framework loads the library and leaves these two out of its
// table. RandR's first event number, or -1 when it cannot be asked.
int hearMonitors (Display* display, const std::vector<Window>& roots)
{
    auto* library = ::dlopen ("libXrandr.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        library = ::dlopen ("libXrandr.so.2", RTLD_LAZY);
    if (library == nullptr)
        return -1;
    using Query = Bool (*) (Display*, int*, int*);
    using Select = void (*) (Display*, Window, int);
    const auto query = reinterpret_cast<Query> (::dlsym (library, "XRRQueryExtension"));
    const auto select = reinterpret_cast<Select> (::dlsym (library, "XRRSelectInput"));
    int events = -1, errors = 0;
    if (query == nullptr || select == nullptr || ! query (display, &events, &errors))
        events = -1;
    else
        for (const auto root : roots)
            select (display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    // The library stays loaded, as the framework keeps it: its event numbers stay valid.
    return events;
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
    std::vector<Window> rootWindows;
    for (const auto& root : roots)
        rootWindows.push_back ((Window) root.window);
    monitorEvents = hearMonitors (display, rootWindows);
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
        // A monitor or the screen took a new mode, size or place.
        if (monitorEvents >= 0 && (event.type == monitorEvents + RRScreenChangeNotify || event.type == monitorEvents + RRNotify))
            changed = true;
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
