#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// JUCE 7 reads the displays once, as it starts, and again only when the desktop's scale
// setting changes: a screen added, removed or resized while the app runs goes unseen, and
// a window fitted to the old screen stays fitted to it. This watcher hears, on a
// connection of its own to the X server, what tells of such a change (a root window's new
// size, a monitor's new mode, the window manager's new _NET_WORKAREA), has the framework
// read the displays again
// and tells its listeners. Only a value that changed counts: window managers write the same
// work area again often, and each reading of the displays has the X server probe the
// monitors. One per process, from the first listener until the framework shuts down;
// nothing runs while nothing changes. Message thread; elsewhere than on X11 it does nothing.
class WorkAreaWatch : private juce::DeletedAtShutdown
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void workAreaChanged() = 0;
    };

    // Starts the watcher unless it runs already.
    static void add (Listener&);
    static void remove (Listener&);

    ~WorkAreaWatch() override;

    JUCE_DECLARE_SINGLETON (WorkAreaWatch, true)

private:
    WorkAreaWatch();
    // The connection turned readable: read what came, and tell of a change once.
    void readEvents();

    // A screen's root window as last read.
    struct Root
    {
        unsigned long window = 0;
        int width = 0, height = 0;
        std::vector<long> workArea; // empty while the root has none
    };

    juce::ListenerList<Listener> listeners;
    void* connection = nullptr; // the X connection of our own; null when there is none
    unsigned long workArea = 0; // the _NET_WORKAREA atom
    std::vector<Root> roots;    // every screen's
    int monitorEvents = -1;     // RandR's first event number; -1 while it is not heard

    JUCE_DECLARE_NON_COPYABLE (WorkAreaWatch)
};
