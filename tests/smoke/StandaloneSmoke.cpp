// Starts the built standalone app on the X display, waits for its window, keeps it up
// for a few seconds, then asks it to close as a window manager would and expects a
// clean exit.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

std::string windowName (Display* d, Window w)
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

Window findWindow (Display* d, Window w, const std::string& title)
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

    // JUCE looks these atoms up only if they exist; on a bare X server without a window
    // manager nobody has made them yet, so make them before the app starts.
    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSync (display, False);

    const std::string home = MARLOCK_SMOKE_HOME;
    mkdir (home.c_str(), 0755);

    const pid_t pid = fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        setenv ("HOME", home.c_str(), 1);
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
    const auto deadline = Clock::now() + std::chrono::seconds (30);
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
    const auto exitDeadline = Clock::now() + std::chrono::seconds (20);
    while (! exited && Clock::now() < exitDeadline)
    {
        if (const Window current = findWindow (display, DefaultRootWindow (display), "Marlock"); current != 0)
            window = current;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long> (deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XSync (display, False);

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
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
