#pragma once

// A window manager (openbox) on the X display that DISPLAY names, framing, stacking and
// focusing windows as on a desktop, with a home of its own under `home` (it keeps its
// cache and settings there, never in the user's). Ended when it goes.
#include "Spawn.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <sys/wait.h>

class WindowManager
{
public:
    WindowManager (Display* display, const std::string& home)
    {
        pid = spawnQuietly ({ "env", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                              "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share",
                              "openbox", "--sm-disable" },
                            true);
        // Ready once it has named itself on the root window, as a window manager does, and
        // said which area of the screen windows may take (an app asks as it starts).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (pid > 0 && ! (ready = announced (display)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    ~WindowManager()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;

    bool running() const { return ready; }

private:
    static bool announced (Display* display)
    {
        return rootHas (display, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) && rootHas (display, "_NET_WORKAREA", XA_CARDINAL);
    }

    static bool rootHas (Display* display, const char* property, Atom ofType)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty (display, DefaultRootWindow (display), XInternAtom (display, property, False), 0, 4,
                                               False, ofType, &type, &format, &count, &after, &data) == Success
                        && count > 0;
        if (data != nullptr)
            XFree (data);
        return found;
    }

    pid_t pid = -1;
    bool ready = false;
};
