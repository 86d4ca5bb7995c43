#pragma once

// An X server of its own for part of an app test: a virtual screen of a chosen size, on a
// display number the server picks itself, with every top-level window redirected into a
// pixmap of its own so that windows can be photographed, unless asked to leave windows
// drawing straight onto the screen as on a desktop without compositing. While it lives,
// DISPLAY names it (for the app and for xdotool); the earlier value comes back when it ends.
#include "Spawn.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

class PrivateScreen
{
public:
    enum class Windows { redirected, onScreen };

    PrivateScreen (int width, int height, Windows windows = Windows::redirected)
    {
        int ready[2];
        if (pipe (ready) != 0)
            return;
        const auto screen = std::to_string (width) + "x" + std::to_string (height) + "x24";
        server = spawnQuietly ({ "Xvfb", "-displayfd", std::to_string (ready[1]), "-screen", "0", screen, "-nolisten", "tcp" },
                               true, ready[0]);
        close (ready[1]);
        if (server < 0)
        {
            close (ready[0]);
            return;
        }

        // The server writes its display number when it takes connections.
        std::string number;
        pollfd waiting { ready[0], POLLIN, 0 };
        char c = 0;
        while (poll (&waiting, 1, 20000) > 0 && read (ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close (ready[0]);
        if (number.empty())
            return;

        if (const char* before = std::getenv ("DISPLAY"))
            previous = before;
        name = ":" + number;
        setenv ("DISPLAY", name.c_str(), 1);
        display = XOpenDisplay (name.c_str());
        if (display == nullptr)
            return;
        int event = 0, error = 0;
        if (windows == Windows::redirected && XCompositeQueryExtension (display, &event, &error))
            XCompositeRedirectSubwindows (display, DefaultRootWindow (display), CompositeRedirectAutomatic);
        // JUCE looks the window-manager atoms up only if they exist.
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        XSync (display, False);
    }

    ~PrivateScreen()
    {
        if (display != nullptr)
            XCloseDisplay (display);
        if (! name.empty())
        {
            if (previous.empty())
                unsetenv ("DISPLAY");
            else
                setenv ("DISPLAY", previous.c_str(), 1);
        }
        if (server > 0)
        {
            kill (server, SIGTERM);
            waitpid (server, nullptr, 0);
        }
    }

    PrivateScreen (const PrivateScreen&) = delete;
    PrivateScreen& operator= (const PrivateScreen&) = delete;

    Display* display = nullptr; // the test's own connection; null when the server did not start

private:
    pid_t server = -1;
    std::string name, previous;
};
