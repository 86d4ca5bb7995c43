#pragma once

// What the app tests need of X: find the app's top-level window by its title and
// ask it to close as a window manager would.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace xwindows
{
inline std::string windowName (Display* d, Window w)
{
    // JUCE sets the title as UTF8_STRING, which XFetchName does not read.
    std::string result;
    for (const char* property : { "_NET_WM_NAME", "WM_NAME" })
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (d, w, XInternAtom (d, property, False), 0, 1024, False, AnyPropertyType,
                                &type, &format, &count, &after, &data) == Success
            && data != nullptr)
        {
            if (format == 8)
                result.assign (reinterpret_cast<const char*> (data), count);
            XFree (data);
        }
        if (! result.empty())
            break;
    }
    return result;
}

inline Window findWindow (Display* d, Window w, const std::string& title)
{
    if (windowName (d, w) == title)
        return w;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree (d, w, &root, &parent, &children, &n))
    {
        for (unsigned int i = 0; i < n && found == 0; ++i)
            found = findWindow (d, children[i], title);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

// JUCE looks the window-manager atoms up only if they exist; on a bare X server
// without a window manager nobody has made them yet. Call before the app starts.
inline void makeWindowManagerAtoms (Display* d)
{
    XInternAtom (d, "WM_PROTOCOLS", False);
    XInternAtom (d, "WM_DELETE_WINDOW", False);
    XSync (d, False);
}

// The window manager's close request (WM_DELETE_WINDOW).
inline void requestClose (Display* d, Window w)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (d, w, False, NoEventMask, &event);
    XSync (d, False);
}
} // namespace xwindows
