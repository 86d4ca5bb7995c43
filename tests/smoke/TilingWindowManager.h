#pragma once

// A tiling window manager (i3) on the X display that DISPLAY names, with a home and a
// configuration of its own under `home`: one line, its font, and no bar. It tiles every
// window it maps, side by side until told otherwise. Ended when it goes.
#include "Spawn.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>

class TilingWindowManager
{
public:
    TilingWindowManager (Display* display, const std::string& home)
    {
        std::filesystem::create_directories (home);
        const auto config = home + "/i3.config";
        // The first line tells i3 the file is written for its present version.
        std::ofstream (config) << "# i3 config file (v4)\nfont pango:monospace 8\n";
        pid = spawnQuietly ({ "env", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_RUNTIME_DIR=" + home,
                              "i3", "-c", config },
                            true);
        // Ready once it has named itself on the root window and opened its socket, which
        // i3-msg finds through the root window too.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (pid > 0 && ! (ready = rootHas (display, "_NET_SUPPORTING_WM_CHECK") && rootHas (display, "I3_SOCKET_PATH")
                                     && command ({ "-t", "get_version" }))
               && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    ~TilingWindowManager()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    TilingWindowManager (const TilingWindowManager&) = delete;
    TilingWindowManager& operator= (const TilingWindowManager&) = delete;

    bool running() const { return ready; }

    // An i3-msg command, its words as they are; true when i3 took it.
    static bool command (std::vector<std::string> words)
    {
        words.insert (words.begin(), "i3-msg");
        const auto child = spawnQuietly (std::move (words), true);
        int status = 0;
        return child > 0 && waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

private:
    static bool rootHas (Display* display, const char* property)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty (display, DefaultRootWindow (display), XInternAtom (display, property, False), 0, 64,
                                               False, AnyPropertyType, &type, &format, &count, &after, &data) == Success
                        && count > 0;
        if (data != nullptr)
            XFree (data);
        return found;
    }

    pid_t pid = -1;
    bool ready = false;
};
