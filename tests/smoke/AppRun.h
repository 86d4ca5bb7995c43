#pragma once

// One run of the built app for the tests that play it with real X input: started with a
// home of its own (and, when asked, as another user or with its errors kept in a file),
// closed the way a window manager closes it, its window photographed from the X server.
#include "XPicture.h"
#include "XWindows.h"

#include <X11/extensions/Xcomposite.h>

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace apprun
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline void sleepFor (std::chrono::milliseconds ms) { std::this_thread::sleep_for (ms); }

inline bool waitUntil (const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (! done())
    {
        if (Clock::now() >= end)
            return false;
        sleepFor (50ms);
    }
    return true;
}

inline std::string str (int v) { return std::to_string (v); }

// Whether a picture shows more than one colour: a window not painted yet is all black.
inline bool showsSomething (const juce::Image& picture)
{
    if (! picture.isValid())
        return false;
    const auto first = picture.getPixelAt (0, 0);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt (x, y) != first)
                return true;
    return false;
}

inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// What `take()` shows once it has settled, as after a window's first paints: two looks
// in a row, a moment apart, alike pixel for pixel and not of one colour. An invalid
// picture when it has not settled within `within` (a busy machine may take long over a
// first start).
inline juce::Image settledPicture (const std::function<juce::Image()>& take, std::chrono::milliseconds within = 60s)
{
    const auto end = Clock::now() + within;
    auto last = take();
    while (Clock::now() < end)
    {
        sleepFor (250ms);
        auto now = take();
        if (showsSomething (now) && samePixels (now, last))
            return now;
        last = now;
    }
    return {};
}

// The 1400 x 900 canvas of the panel as it lies on the screen at a given scale.
struct Canvas
{
    juce::Point<int> origin; // screen position of the canvas' top-left corner
    float scale = 1.0f;

    juce::Point<int> toScreen (juce::Point<float> p) const
    {
        return origin + juce::Point<float> (p.x * scale, p.y * scale).roundToInt();
    }

    juce::Rectangle<int> toWindow (juce::Rectangle<float> r, juce::Point<int> windowOrigin) const
    {
        const auto topLeft = toScreen (r.getTopLeft()) - windowOrigin;
        return { topLeft.x, topLeft.y, juce::roundToInt (r.getWidth() * scale), juce::roundToInt (r.getHeight() * scale) };
    }
};

// How the app is started, beyond its home.
struct AppOptions
{
    std::map<std::string, std::string> environment; // set for the app, after HOME
    std::optional<std::pair<uid_t, gid_t>> user;     // run as this user (the test runs as root)
    std::string errorsTo;                            // a file for what the app writes on stderr; none: thrown away
    // A user database of the app's own (the lines of /etc/passwd and /etc/group), written
    // into the folder `scratch` and put in place in a mount namespace of the app's own.
    std::string passwd, group, scratch;
    bool noNetwork = false; // a network namespace of its own, with nothing in it: no request leaves
};

// Within the app's child process, as root: the namespaces and user database asked for.
inline bool prepareNamespaces (const AppOptions& options)
{
    const auto writeFile = [] (const std::string& path, const std::string& text) {
        const int fd = open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && write (fd, text.data(), text.size()) == (ssize_t) text.size();
        return fd >= 0 && close (fd) == 0 && written;
    };
    if (options.noNetwork && unshare (CLONE_NEWNET) != 0)
        return false;
    if (options.passwd.empty())
        return true;
    if (unshare (CLONE_NEWNS) != 0 || mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    for (const auto& [name, text] : { std::pair { "passwd", options.passwd }, std::pair { "group", options.group } })
    {
        const auto file = options.scratch + "/" + name;
        if (! writeFile (file, text) || mount (file.c_str(), (std::string ("/etc/") + name).c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
    }
    return true;
}

class App
{
public:
    App (Display* d, const juce::File& home, const AppOptions& options = {}) : display (d)
    {
        pid = fork();
        if (pid == 0)
        {
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            unsetenv ("XDG_DATA_HOME");
            unsetenv ("XDG_CONFIG_HOME");
            for (const auto& [name, value] : options.environment)
                setenv (name.c_str(), value.c_str(), 1);
            if (const int devNull = open ("/dev/null", O_WRONLY); devNull >= 0)
            {
                dup2 (devNull, STDOUT_FILENO);
                dup2 (devNull, STDERR_FILENO);
            }
            if (! options.errorsTo.empty())
                if (const int errors = open (options.errorsTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666); errors >= 0)
                    dup2 (errors, STDERR_FILENO);
            if (! prepareNamespaces (options))
                _exit (125);
            if (options.user)
            {
                const auto [uid, gid] = *options.user;
                if (setgroups (0, nullptr) != 0 || setresgid (gid, gid, gid) != 0 || setresuid (uid, uid, uid) != 0)
                    _exit (126);
            }
            execl (MARLOCK_APP_PATH, MARLOCK_APP_PATH, static_cast<char*> (nullptr));
            _exit (127);
        }
        waitUntil ([this] {
            window = running() ? xwindows::findWindow (display, DefaultRootWindow (display), "Marlock") : 0;
            return window != 0 || ! running();
        }, 60s);
    }

    ~App()
    {
        if (pid > 0 && running())
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
    }

    App (const App&) = delete;
    App& operator= (const App&) = delete;

    bool running() { return pid > 0 && ! exited && ! (exited = waitpid (pid, &status, WNOHANG) != 0); }

    // The screen's top-level windows, their names and bounds, for a test's message.
    std::string windowsOnScreen() const
    {
        std::string text;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &n))
            for (unsigned int i = 0; i < n; ++i)
            {
                XWindowAttributes a {};
                if (XGetWindowAttributes (display, children[i], &a))
                    text += "\n  " + std::to_string (children[i]) + " \"" + xwindows::windowName (display, children[i]) + "\" "
                          + std::to_string (a.x) + "," + std::to_string (a.y) + " " + std::to_string (a.width) + "x"
                          + std::to_string (a.height) + (a.map_state == IsViewable ? " shown" : " not shown");
            }
        if (children != nullptr)
            XFree (children);
        return text;
    }

    // Whether the app still runs, or how it ended, for a test's message.
    std::string state()
    {
        if (running())
            return "running";
        if (WIFSIGNALED (status))
            return "ended by signal " + std::to_string (WTERMSIG (status));
        return "ended with status " + std::to_string (WEXITSTATUS (status));
    }

    Window window = 0;

    // The window's bounds on the screen.
    juce::Rectangle<int> bounds() const
    {
        XWindowAttributes attributes {};
        if (window == 0 || ! XGetWindowAttributes (display, window, &attributes))
            return {};
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y, attributes.width, attributes.height };
    }

    // The canvas, for an editor of width round (1400 scale) framed by an even border.
    Canvas canvas (float scale) const
    {
        const auto b = bounds();
        const auto editorWidth = juce::roundToInt (1400.0f * scale), editorHeight = juce::roundToInt (900.0f * scale);
        const auto border = (b.getWidth() - editorWidth) / 2;
        return { { b.getX() + border, b.getBottom() - border - editorHeight }, scale };
    }

    // A loaded machine may take many seconds over a first start (font caches of a new
    // home); the window found first may also be replaced while the app settles.
    bool waitForEditorWidth (int editorWidth)
    {
        return waitUntil ([&] {
            const auto w = currentBounds().getWidth();
            return w >= editorWidth && w <= editorWidth + 16;
        }, 60s);
    }

    // The window's bounds, the window found again while the one found is gone or not
    // shown: the framework may replace the first window it makes.
    juce::Rectangle<int> currentBounds()
    {
        XWindowAttributes attributes {};
        const bool shown = window != 0 && XGetWindowAttributes (display, window, &attributes) && attributes.map_state == IsViewable;
        if (! shown && running())
            if (const Window found = xwindows::findWindow (display, DefaultRootWindow (display), "Marlock"); found != 0)
                window = found;
        return bounds();
    }

    // The window's pixels as they are now: where no other window lies over it, or where
    // every top-level window draws into a pixmap of its own.
    juce::Image picture()
    {
        const auto b = currentBounds();
        if (b.isEmpty())
            return {};
        return xwindows::pictureOf (XGetImage (display, window, 0, 0, (unsigned) b.getWidth(), (unsigned) b.getHeight(), AllPlanes, ZPixmap));
    }

    // The window once its first paints are over; invalid when they are not within a minute.
    juce::Image settled()
    {
        return settledPicture ([this] { return picture(); });
    }

    // Closes through WM_DELETE_WINDOW; true when the app then ended by itself with status 0.
    bool closeAndWait()
    {
        const auto end = Clock::now() + 60s;
        while (running() && Clock::now() < end)
        {
            if (const Window current = xwindows::findWindow (display, DefaultRootWindow (display), "Marlock"); current != 0)
                window = current;
            xwindows::requestClose (display, window);
            waitUntil ([this] { return ! running(); }, 2s);
        }
        return exited && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

private:
    Display* display;
    pid_t pid = -1;
    int status = 0;
    bool exited = false;
};

// A window's own pixels, also where it reaches past the screen: every top-level window
// is redirected into a pixmap of its own (XCompositeRedirectSubwindows on the root).
inline juce::Image capture (Display* display, Window window)
{
    XWindowAttributes attributes {};
    if (! XGetWindowAttributes (display, window, &attributes))
        return {};
    const Pixmap pixmap = XCompositeNameWindowPixmap (display, window);
    XImage* x = XGetImage (display, pixmap, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                           AllPlanes, ZPixmap);
    XFreePixmap (display, pixmap);
    return xwindows::pictureOf (x);
}

// Writes a picture into the build folder, for a person to look at.
inline void savePicture (const juce::Image& image, const juce::String& name)
{
    if (! image.isValid())
        return;
    const auto file = juce::File (MARLOCK_E2E_OUT).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

struct DisplayConnection
{
    Display* display = XOpenDisplay (nullptr);
    ~DisplayConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

// A folder of the test's own under the temporary folder, removed with everything in it.
struct TemporaryFolder
{
    explicit TemporaryFolder (const juce::String& prefix)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + juce::Uuid().toString()))
    {
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File folder;
};
} // namespace apprun
