#pragma once

// What the app tests need of X: find the app's top-level window by its title, see
// which window has the keyboard, and ask it to close as a window manager would; start
// the app fit for a sanitizer build; give it real input through xdotool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "Spawn.h"

#include <cstdlib>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define MARLOCK_APP_UNDER_ASAN 1
 #endif
#endif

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

// Whether the keyboard goes to window `w` or one inside it.
inline bool hasInputFocus (Display* d, Window w)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (d, &focus, &revert);
    while (focus != 0 && focus != PointerRoot)
    {
        if (focus == w)
            return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (! XQueryTree (d, focus, &root, &parent, &children, &n))
            return false;
        if (children != nullptr)
            XFree (children);
        focus = parent == root ? 0 : parent;
    }
    return false;
}

// JUCE looks the window-manager atoms up only if they exist; on a bare X server
// without a window manager nobody has made them yet. Call before the app starts.
inline void makeWindowManagerAtoms (Display* d)
{
    XInternAtom (d, "WM_PROTOCOLS", False);
    XInternAtom (d, "WM_DELETE_WINDOW", False);
    XSync (d, False);
}

// Call in the child process just before it runs the app. Under AddressSanitizer the
// leak check runs as the app quits, after the framework has unloaded libX11 and with it
// the only references to the library's own allocations: kept loaded, they are seen
// still in use, and everything else is checked as ever. The app's output goes nowhere,
// so a report is written to files named reportPrefix.<pid>. Other builds: nothing.
inline void prepareAppEnvironment ([[maybe_unused]] const std::string& reportPrefix)
{
#ifdef MARLOCK_APP_UNDER_ASAN
    setenv ("LD_PRELOAD", "libX11.so.6", 1);
    setenv ("ASAN_OPTIONS", ("log_path=" + reportPrefix + ":external_symbolizer_path=/usr/bin/addr2line").c_str(), 1);
#endif
}

// xdotool with its arguments as they are: numbers and command words, never a shell.
// True when it succeeded.
inline bool xdotool (const std::vector<std::string>& args)
{
    std::vector<std::string> command { "xdotool" };
    command.insert (command.end(), args.begin(), args.end());
    const auto pid = spawnQuietly (std::move (command));
    if (pid == -1)
        return false;
    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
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
