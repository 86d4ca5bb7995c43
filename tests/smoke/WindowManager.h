#pragma once

// A window manager on the X display that DISPLAY names, with a home of its own under
// `home` (it keeps its cache and settings there, never in the user's). Ended when it
// goes. openbox frames, stacks and focuses windows as on a desktop; i3 tiles every window
// it maps, side by side until told otherwise, with a configuration of one line, its font,
// and no bar.
#include "Spawn.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>

class WindowManager
{
public:
    enum class Kind
    {
        openbox,
        i3
    };

    WindowManager (Display* display, const std::string& home, Kind kind = Kind::openbox)
    {
        std::vector<std::string> command { "env", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                           "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share" };
        if (kind == Kind::openbox)
        {
            command.insert (command.end(), { "openbox", "--sm-disable" });
        }
        else
        {
            std::filesystem::create_directories (home);
            const auto config = home + "/i3.config";
            // The first line tells i3 the file is written for its present version.
            std::ofstream (config) << "# i3 config file (v4)\nfont pango:monospace 8\n";
            command.insert (command.end(), { "XDG_RUNTIME_DIR=" + home, "i3", "-c", config });
        }
        pid = spawnQuietly (std::move (command), true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (pid > 0 && ! (ready = announced (display, kind)) && std::chrono::steady_clock::now() < end)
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

    // An i3-msg command, its words as they are; true when i3 took it.
    static bool i3Command (std::vector<std::string> words)
    {
        words.insert (words.begin(), "i3-msg");
        const auto child = spawnQuietly (std::move (words), true);
        int status = 0;
        return child > 0 && waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

private:
    // Ready once it has named itself on the root window, as a window manager does; openbox
    // once it has also said which area of the screen windows may take (an app asks as it
    // starts), i3 once it answers on the socket it names on the root window.
    static bool announced (Display* display, Kind kind)
    {
        if (! rootHas (display, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW))
            return false;
        if (kind == Kind::openbox)
            return rootHas (display, "_NET_WORKAREA", XA_CARDINAL);
        return rootHas (display, "I3_SOCKET_PATH", AnyPropertyType) && i3Command ({ "-t", "get_version" });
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
