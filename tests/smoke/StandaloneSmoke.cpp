// Starts the built standalone app on the X display, waits for its window, keeps it up
// for a few seconds, then asks it to close as a window manager would and expects a
// clean exit.
#include <gtest/gtest.h>

#include "XWindows.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
using xwindows::findWindow;

bool stillRunning (pid_t pid, int& status)
{
    return waitpid (pid, &status, WNOHANG) == 0;
}
} // namespace

TEST (StandaloneApp, OpensItsWindowStaysUpAndClosesCleanly)
{
    // Windows come and go while the app starts and settles: an error about one that is
    // already gone must not end the test (and leave the app running).
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no X display: run the tests through the README's test command";

    xwindows::makeWindowManagerAtoms (display);

    const std::string home = MARLOCK_SMOKE_HOME;
    mkdir (home.c_str(), 0755);
    // No daily update check: the app must not ask the network from a test.
    std::string folder = home;
    for (const char* part : { "/.local", "/share", "/Tarnwick", "/Marlock" })
        mkdir ((folder += part).c_str(), 0700);
    std::ofstream (folder + "/Settings.xml") << "<MLX_SETTINGS autoUpdateCheck=\"0\"/>\n";

    const pid_t pid = fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        setenv ("HOME", home.c_str(), 1);
        xwindows::prepareAppEnvironment (home + "/asan");
        setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        // The app's output must not hold the test runner's pipe open after the test ends.
        if (const int devNull = open ("/dev/null", O_WRONLY); devNull >= 0)
        {
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
        }
        execl (MARLOCK_APP_PATH, MARLOCK_APP_PATH, static_cast<char*> (nullptr));
        _exit (127);
    }

    int status = 0;
    Window window = 0;
    const auto deadline = Clock::now() + std::chrono::seconds (60);
    while (window == 0 && Clock::now() < deadline && stillRunning (pid, status))
    {
        window = findWindow (display, DefaultRootWindow (display), "Marlock");
        if (window == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    if (window == 0)
    {
        kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
        XCloseDisplay (display);
        FAIL() << "no window titled \"Marlock\" appeared";
    }

    std::this_thread::sleep_for (std::chrono::seconds (4));
    ASSERT_TRUE (stillRunning (pid, status)) << "the app quit on its own";

    // The app may replace its window while it settles, so find it afresh for every
    // close request and ignore errors about windows that are already gone.
    bool exited = false;
    const auto exitDeadline = Clock::now() + std::chrono::seconds (60);
    while (! exited && Clock::now() < exitDeadline)
    {
        if (const Window current = findWindow (display, DefaultRootWindow (display), "Marlock"); current != 0)
            window = current;

        xwindows::requestClose (display, window);

        for (int i = 0; i < 20 && ! exited; ++i)
        {
            exited = ! stillRunning (pid, status);
            if (! exited)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    }
    XCloseDisplay (display);

    if (! exited)
    {
        kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
        FAIL() << "the app did not exit after its window was closed";
    }
    EXPECT_TRUE (WIFEXITED (status)) << "the app ended by a signal";
    EXPECT_EQ (WEXITSTATUS (status), 0) << "a sanitizer build writes its reports to " << home << "/asan.*";
}
