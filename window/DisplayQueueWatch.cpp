// The framework's X11 declarations are wanted here, and only here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/DisplayQueueWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 // Not in juce_events.h: the framework's way to run one of its descriptors' callbacks at
 // once, which its VST3 wrapper uses for a host's run loop. The same definition that
 // juce_events is compiled with.
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

 #include "window/GrabMarks.h"
 #include "window/WindowPlaces.h"

 #include <X11/Xproto.h>

 #include <atomic>
 #include <cstdint>
 #include <dlfcn.h>
 #include <sys/eventfd.h>
 #include <unistd.h>

namespace
{
// Xlib turns each event it reads into the XEvent it queues through the display's
// converter for the event's number; True means the event was queued.
using Converter = Bool (*) (Display*, XEvent*, xEvent*);

// Event numbers: 2 to 34 are the core protocol's, 35 the generic event, 64 to 127 the
// extensions'; those between convert to nothing.
constexpr int firstEvent = 2, eventNumbers = 128;

// Xlib calls a converter through a bare function pointer with no room for data of ours,
// so what ours needs is kept for the whole process. Written with the display locked (as
// the converters go in and as the watcher ends) and read by the converters, which Xlib
// calls with the display locked, on whichever thread reads the connection.
struct Hook
{
    Display* display = nullptr;        // the connection hooked
    Converter previous[eventNumbers] {}; // the converters ours stand in front of, by event number
    int wakeFd = -1;                   // the watcher's descriptor; -1 once it has gone
    std::atomic<bool> armed { false }; // written to and not read since: no need to write again
    WindowPlaces places;               // where the app's windows were last said to be
    GrabMarks grabs;                   // which changes of the app's windows came in another client's grab
};

Hook& hook()
{
    static Hook h;
    return h;
}

// The framework takes every ConfigureNotify on a window with a title bar of the window
// manager's for that title bar being dragged, and closes the menu open over the window. A
// window manager answers each request the app makes of a window (a size, a raise) with
// one, often late on a busy machine: a list opened in the settings dialog would close as
// it shows. One that leaves the window where it was is handed on as a GravityNotify,
// which has the framework read the window's bounds again as it does for the other,
// leaving the menu open; a window that moves still closes it.
void keepMenusOverUnmovedWindows (WindowPlaces& places, XEvent& event)
{
    switch (event.type)
    {
        case ConfigureNotify:
            if (const auto& e = event.xconfigure; e.event == e.window && places.unchanged (e))
            {
                XGravityEvent gravity {};
                gravity.type = GravityNotify;
                gravity.serial = e.serial;
                gravity.send_event = e.send_event;
                gravity.display = e.display;
                gravity.event = e.event;
                gravity.window = e.window;
                gravity.x = e.x;
                gravity.y = e.y;
                event.xgravity = gravity;
            }
            break;
        case UnmapNotify:
            places.forget (event.xunmap.window);
            break;
        case DestroyNotify:
            places.forget (event.xdestroywindow.window);
            break;
        default:
            break;
    }
}

// Converts as before, with the framework's menus kept over windows that do not move; an
// event that was queued has the watcher look. No more than that: it may run on any
// thread, in the middle of any Xlib call.
Bool convertAndWake (Display* display, XEvent* event, xEvent* wire)
{
    auto& h = hook();
    const auto previous = h.previous[wire->u.u.type & 0x7f];
    const Bool queued = previous != nullptr ? previous (display, event, wire) : False;
    if (queued && display == h.display)
    {
        keepMenusOverUnmovedWindows (h.places, *event);
        h.grabs.note (*event);
    }
    if (queued && display == h.display && h.wakeFd >= 0 && ! h.armed.exchange (true))
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (h.wakeFd, &one, sizeof one);
    }
    return queued;
}

// Puts ours in front of each of the display's converters; true when done. Extensions that
// the framework starts later put in their own for their own numbers only. The framework
// loads libX11 itself, and its table of Xlib's functions leaves this one out.
bool putConvertersIn (Display* display, int wakeFd)
{
    auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    using SetConverter = Converter (*) (Display*, int, Converter);
    const auto setConverter = reinterpret_cast<SetConverter> (::dlsym (library, "XESetWireToEvent"));
    if (setConverter != nullptr)
    {
        // No other thread reads the connection while the table is filled.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto& h = hook();
        for (int type = firstEvent; type < eventNumbers; ++type)
            if (const auto before = setConverter (display, type, convertAndWake); before != convertAndWake)
                h.previous[type] = before;
        h.display = display;
        h.wakeFd = wakeFd;
    }
    ::dlclose (library);
    return setConverter != nullptr;
}

Display* frameworksDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace
#endif

JUCE_IMPLEMENT_SINGLETON (DisplayQueueWatch)

void DisplayQueueWatch::watch()
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework's display first, so that at shutdown it goes after the watcher.
    juce::XWindowSystem::getInstance();
    getInstance();
   #endif
}

DisplayQueueWatch::DisplayQueueWatch()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = frameworksDisplay();
    if (display == nullptr)
        return;
    wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        return;
    if (! putConvertersIn (display, wakeFd))
    {
        ::close (wakeFd);
        wakeFd = -1;
        return;
    }
    juce::LinuxEventLoop::registerFdCallback (wakeFd, [this] (int) { readQueue(); });

    // Events that an Xlib call took into the queue before the converters went in were
    // never seen by them: one look at the queue on the next turn of the loop.
    hook().armed = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof one);
   #endif
}

DisplayQueueWatch::~DisplayQueueWatch()
{
   #if JUCE_LINUX || JUCE_BSD
    if (wakeFd >= 0)
    {
        {
            // Once no converter runs, none writes to the descriptor again.
            juce::XWindowSystemUtilities::ScopedXLock lock;
            hook().wakeFd = -1;
        }
        juce::LinuxEventLoop::unregisterFdCallback (wakeFd);
        ::close (wakeFd);
    }
   #endif
    clearSingletonInstance();
}

bool DisplayQueueWatch::changedInAnotherClientsGrab()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = frameworksDisplay();
    if (getInstanceWithoutCreating() == nullptr || display == nullptr)
        return false;
    // The converters see events as Xlib reads them, ahead of the one being handled: the
    // changes still queued tell which of those read is being handled. Counted without
    // taking any out, as XCheckIfEvent does when its test answers no.
    using CheckIf = Bool (*) (Display*, XEvent*, Bool (*) (Display*, XEvent*, XPointer), XPointer);
    static const auto checkIf = [] {
        auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        const auto found = library != nullptr ? reinterpret_cast<CheckIf> (::dlsym (library, "XCheckIfEvent")) : nullptr;
        if (library != nullptr)
            ::dlclose (library);
        return found;
    }();
    if (checkIf == nullptr)
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    std::uint64_t pending = 0;
    XEvent ignored {};
    checkIf (display, &ignored, [] (Display*, XEvent* event, XPointer count) -> Bool {
        if (GrabMarks::isChange (*event))
            ++*reinterpret_cast<std::uint64_t*> (count);
        return False;
    }, reinterpret_cast<XPointer> (&pending));
    return hook().grabs.handledInGrab (pending);
   #else
    return false;
   #endif
}

void DisplayQueueWatch::readQueue()
{
   #if JUCE_LINUX || JUCE_BSD
    std::uint64_t count = 0;
    [[maybe_unused]] const auto got = ::read (wakeFd, &count, sizeof count);
    // Disarmed before the look: an event queued after it writes again.
    hook().armed = false;

    auto* display = frameworksDisplay();
    if (display == nullptr)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    int waiting = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = x11->xEventsQueued (display, QueuedAlready);
    }
    // The framework's own reader of the connection, which handles every queued event in turn.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11->xConnectionNumber (display));
   #endif
}
