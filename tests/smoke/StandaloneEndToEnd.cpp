// Plays the built app as a musician would: real X input (xdotool) on its window under
// a private home, where ALSA's null device stands in for a sound card. Checks what the
// app saved after a close through the window manager's protocol, and photographs the
// whole window at three sizes into the build folder for a person to look at.
#include <gtest/gtest.h>

#include "XWindows.h"

#include <X11/extensions/Xcomposite.h>

#include "core/Chords.h"
#include "core/ParamIndex.h"
#include "presets/PresetList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const juce::File outputFolder { MARLOCK_E2E_OUT };

void sleepFor (std::chrono::milliseconds ms) { std::this_thread::sleep_for (ms); }

bool waitUntil (const std::function<bool()>& done, std::chrono::milliseconds timeout)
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

// xdotool with its arguments as they are: numbers and command words, never a shell.
bool xdotool (const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string program = "xdotool";
    argv.push_back (program.data());
    auto copies = args;
    for (auto& a : copies)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    pid_t pid = 0;
    if (posix_spawnp (&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

std::string str (int v) { return std::to_string (v); }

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

// One run of the app: started with a home of its own, closed the way a window manager closes it.
class App
{
public:
    App (Display* d, const juce::File& home) : display (d)
    {
        pid = fork();
        if (pid == 0)
        {
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            unsetenv ("XDG_DATA_HOME");
            unsetenv ("XDG_CONFIG_HOME");
            if (const int devNull = open ("/dev/null", O_WRONLY); devNull >= 0)
            {
                dup2 (devNull, STDOUT_FILENO);
                dup2 (devNull, STDERR_FILENO);
            }
            execl (MARLOCK_APP_PATH, MARLOCK_APP_PATH, static_cast<char*> (nullptr));
            _exit (127);
        }
        waitUntil ([this] {
            window = running() ? xwindows::findWindow (display, DefaultRootWindow (display), "Marlock") : 0;
            return window != 0 || ! running();
        }, 30s);
    }

    ~App()
    {
        if (pid > 0 && running())
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
    }

    bool running() { return pid > 0 && ! exited && ! (exited = waitpid (pid, &status, WNOHANG) != 0); }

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

    bool waitForEditorWidth (int editorWidth)
    {
        return waitUntil ([&] {
            const auto w = bounds().getWidth();
            return w >= editorWidth && w <= editorWidth + 16;
        }, 10s);
    }

    // Closes through WM_DELETE_WINDOW; true when the app then ended by itself with status 0.
    bool closeAndWait()
    {
        const auto end = Clock::now() + 20s;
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

// The window's own pixels, also where it reaches past the screen: every top-level
// window is redirected into a pixmap of its own for the whole test.
juce::Image capture (Display* display, Window window)
{
    XWindowAttributes attributes {};
    if (! XGetWindowAttributes (display, window, &attributes))
        return {};
    const Pixmap pixmap = XCompositeNameWindowPixmap (display, window);
    XImage* x = XGetImage (display, pixmap, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                           AllPlanes, ZPixmap);
    XFreePixmap (display, pixmap);
    if (x == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false, juce::SoftwareImageType());
    for (int y = 0; y < attributes.height; ++y)
        for (int px = 0; px < attributes.width; ++px)
            image.setPixelAt (px, y, juce::Colour ((juce::uint32) (0xff000000u | (XGetPixel (x, px, y) & 0xffffffu))));
    XDestroyImage (x);
    return image;
}

void save (const juce::Image& image, const juce::String& name)
{
    const auto file = outputFolder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// Pixels of the meter's lit colours (cyan, yellow, red at full strength) in an area.
int litMeterPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int lit = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getBounds().contains (x, y))
            {
                const auto c = image.getPixelAt (x, y);
                lit += (c.getGreen() > 150 || c.getRed() > 200) && c.getSaturation() > 0.5f ? 1 : 0;
            }
    return lit;
}

std::optional<float> savedParameter (const juce::File& home, const juce::String& id)
{
    const auto settings = juce::parseXML (home.getChildFile (".config/Marlock.settings"));
    if (settings == nullptr)
        return {};
    for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
        {
            juce::MemoryBlock block;
            if (! block.fromBase64Encoding (value->getStringAttribute ("val")))
                return {};
            const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            if (state == nullptr)
                return {};
            for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == id)
                    return (float) param->getDoubleAttribute ("value");
        }
    return {};
}

// The instrument's own settings file, wherever the data folder resolved under the home.
juce::File instrumentSettings (const juce::File& home)
{
    for (const auto& f : home.findChildFiles (juce::File::findFiles, true, "Settings.xml"))
        if (f.getParentDirectory().getFileName() == "Marlock" && f.getParentDirectory().getParentDirectory().getFileName() == "Tarnwick")
            return f;
    return {};
}

juce::String savedScale (const juce::File& home)
{
    const auto xml = juce::parseXML (instrumentSettings (home));
    return xml != nullptr ? xml->getStringAttribute ("uiScale") : juce::String();
}

struct ComparableDisplay
{
    Display* display = XOpenDisplay (nullptr);
    ~ComparableDisplay()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};
} // namespace

TEST (StandaloneEndToEnd, PlaysFromTheWindowAndKeepsWhatItWasToldAcrossRuns)
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    ComparableDisplay connection;
    Display* display = connection.display;
    ASSERT_NE (display, nullptr) << "no X display: run the tests through the README's test command";
    ASSERT_TRUE (xdotool ({ "version" })) << "xdotool is missing: bash tools/deps.sh installs it";
    int compositeEvent = 0, compositeError = 0;
    ASSERT_TRUE (XCompositeQueryExtension (display, &compositeEvent, &compositeError)) << "the X server has no Composite";
    XCompositeRedirectSubwindows (display, DefaultRootWindow (display), CompositeRedirectAutomatic);
    xwindows::makeWindowManagerAtoms (display);

    const auto home = outputFolder.getChildFile ("e2e-home");
    home.deleteRecursively();
    ASSERT_TRUE (home.createDirectory());
    // ALSA's null device: the app gets an output without a sound card.
    home.getChildFile (".asoundrc").replaceWithText ("pcm.!default {\n    type null\n}\n");

    // First run: a fresh settings folder opens 1120 x 720.
    {
        App app (display, home);
        ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared";
        ASSERT_TRUE (app.waitForEditorWidth (1120)) << app.bounds().toString();
        sleepFor (1500ms);
        const auto canvas = app.canvas (0.8f);
        const auto windowOrigin = app.bounds().getPosition();
        const auto opening = capture (display, app.window);
        save (opening, "e2e-scale-0.8.png");
        const auto meter = canvas.toWindow ({ 1218, 24, 110, 13 }, windowOrigin);
        EXPECT_EQ (litMeterPixels (opening, meter), 0) << "the meter is lit before anything was played";

        EXPECT_TRUE (app.closeAndWait()) << "the app did not end cleanly after its window was closed";
    }
    EXPECT_EQ (savedScale (home), "0.800");

    // Second run, without sound: the corner dragged to 700 wide gives the smallest window.
    home.getChildFile (".asoundrc").deleteFile();
    {
        App app (display, home);
        ASSERT_NE (app.window, 0u);
        ASSERT_TRUE (app.waitForEditorWidth (1120)) << app.bounds().toString();
        sleepFor (800ms);
        const auto corner = app.canvas (0.8f).toScreen ({ 1394.0f, 894.0f });
        const auto target = corner - juce::Point<int> (420, 270);
        EXPECT_TRUE (xdotool ({ "mousemove", str (corner.x), str (corner.y), "mousedown", "1",
                                "mousemove", str (corner.x - 100), str (corner.y - 60), "sleep", "0.2",
                                "mousemove", str (target.x), str (target.y), "sleep", "0.2", "mouseup", "1" }));
        EXPECT_TRUE (app.waitForEditorWidth (700)) << app.bounds().toString();
        sleepFor (800ms);
        save (capture (display, app.window), "e2e-scale-0.5.png");
        EXPECT_TRUE (app.closeAndWait());
    }
    EXPECT_EQ (savedScale (home), "0.500");

    // Third run: no saved state, the setting asks for the largest window (wider than the screen).
    home.getChildFile (".config/Marlock.settings").deleteFile();
    instrumentSettings (home).replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MLX_SETTINGS uiScale=\"1.6\"/>\n");
    {
        App app (display, home);
        ASSERT_NE (app.window, 0u);
        ASSERT_TRUE (app.waitForEditorWidth (2240)) << app.bounds().toString();
        sleepFor (1500ms);
        const auto large = capture (display, app.window);
        EXPECT_GE (large.getHeight(), 1440);
        save (large, "e2e-scale-1.6.png");
        EXPECT_TRUE (app.closeAndWait());
    }
    EXPECT_EQ (savedScale (home), "1.600");
}
