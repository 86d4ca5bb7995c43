// Plays the built app on a desktop without compositing, where each window draws straight
// onto the screen and what a window uncovers shows what it showed before until the window
// beneath draws it again: a private X screen with a window manager (openbox), real X
// input (xdotool), the pointer resting outside the app's windows after each step, so
// that no later event comes to hurry the app. Each menu and dialog the app opens, and a
// dialog that shrinks, must leave the editor showing what it shows at rest within a
// second; keys typed into the save dialog must show in its name field at once. Each case
// is played several times, as the app may take an event into Xlib's queue at any moment.
// The pictures land in the build folder for a person to look at.
#include <gtest/gtest.h>

#include "AppRun.h"
#include "OnScreen.h"
#include "PrivateFolder.h"
#include "PrivateScreen.h"
#include "WindowManager.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace
{
using namespace apprun;
using namespace onscreen;
using xwindows::xdotool;

constexpr int screenWidth = 1920, screenHeight = 1080;
// Where the pointer rests between steps: outside every window of the app.
const juce::Point<int> away { screenWidth - 4, screenHeight - 4 };
// How soon what a window uncovered, or a typed key, must show.
constexpr auto uncoveredShowsWithin = 1000ms;
constexpr auto keyShowsWithin = 200ms;
// How soon a menu or a dialog must open, change or close, on a busy machine too.
constexpr auto stepAnswersWithin = 10s;
// A channel may differ this much from the picture at rest (the screen's own rounding).
constexpr int tolerance = 24;
// The framework takes a click in a menu's first 250 ms for the end of the click that
// opened it, as a person's quick second click would be.
constexpr auto afterAListOpens = 300ms;

juce::Image wholeScreen (Display* display)
{
    return screenPicture (display, { 0, 0, screenWidth, screenHeight });
}

// The pixels of the editor (at `editor` on the screen) that show something else than at
// rest, leaving out those under the windows in `over`.
int stalePixels (const juce::Image& now, const juce::Image& rest, juce::Rectangle<int> editor,
                 const std::vector<juce::Rectangle<int>>& over)
{
    const Comparison pictures (now, rest);
    int stale = 0;
    for (int y = 0; y < rest.getHeight(); ++y)
        for (int x = 0; x < rest.getWidth(); ++x)
        {
            const juce::Point<int> onScreen (editor.getX() + x, editor.getY() + y);
            if (std::none_of (over.begin(), over.end(), [&] (const auto& r) { return r.contains (onScreen); }))
                stale += pictures.differs (x, y, tolerance) ? 1 : 0;
        }
    return stale;
}

// The editor as it shows now, each pixel that differs from the picture at rest (outside
// the windows in `over`) painted magenta: what a late showing left stale.
juce::Image staleMarked (Display* display, const juce::Image& rest, juce::Rectangle<int> editor,
                         const std::vector<juce::Rectangle<int>>& over)
{
    auto now = screenPicture (display, editor);
    if (! now.isValid())
        return now;
    const Comparison pictures (now, rest);
    for (int y = 0; y < rest.getHeight(); ++y)
        for (int x = 0; x < rest.getWidth(); ++x)
        {
            const juce::Point<int> onScreen (editor.getX() + x, editor.getY() + y);
            if (pictures.differs (x, y, tolerance)
                && std::none_of (over.begin(), over.end(), [&] (const auto& r) { return r.contains (onScreen); }))
                now.setPixelAt (x, y, juce::Colours::magenta);
        }
    return now;
}

// The largest menu that is on the screen and was not among `before`, once it has come to
// rest: the framework maps a menu's shadows (windows of their own) around it as it shows,
// and a menu taken before it is all there is clicked beside it.
std::optional<juce::Rectangle<int>> settledMenu (Display* display, const std::vector<TopLevel>& before)
{
    std::optional<juce::Rectangle<int>> menu;
    const auto picture = settledPicture ([&] {
        menu = newMenu (display, before);
        return menu ? screenPicture (display, *menu) : juce::Image();
    }, 10s);
    return picture.isValid() ? menu : std::nullopt;
}

// How long, from now, until a look at `picture()` shows what `shows` looks for; nothing
// when it still does not after three seconds.
std::optional<std::chrono::milliseconds> timeUntilShown (const std::function<juce::Image()>& picture,
                                                         const std::function<bool (const juce::Image&)>& shows)
{
    const auto start = Clock::now();
    for (;;)
    {
        const bool shown = shows (picture());
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start);
        if (shown)
            return elapsed;
        if (elapsed > 3s)
            return std::nullopt;
        sleepFor (5ms);
    }
}

// How long the app took to show the editor as at rest again, uncovered by the windows in
// `over()` (asked anew at each look); nothing when it still had not after `giveUp`.
std::optional<std::chrono::milliseconds> timeUntilAtRest (Display* display, const juce::Image& rest, juce::Rectangle<int> editor,
                                                          const std::function<std::vector<juce::Rectangle<int>>()>& over,
                                                          std::chrono::milliseconds giveUp)
{
    const auto start = Clock::now();
    for (;;)
    {
        const auto covering = over();
        const auto now = screenPicture (display, editor);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start);
        if (stalePixels (now, rest, editor, covering) == 0)
            return elapsed;
        if (elapsed >= giveUp)
            return std::nullopt;
        sleepFor (10ms);
    }
}

// What the test found at each showing of one case.
struct Showings
{
    explicit Showings (std::string w) : what (std::move (w)) {}

    std::string what;
    int late = 0, played = 0;
    std::string times; // each showing's time, "late" past the limit

    void add (std::optional<std::chrono::milliseconds> took, std::chrono::milliseconds limit, const std::string& which = {})
    {
        ++played;
        const bool inTime = took && *took <= limit;
        late += inTime ? 0 : 1;
        times += (times.empty() ? "" : ", ") + (took ? std::to_string (took->count()) + " ms" : std::string ("never"))
               + (inTime || which.empty() ? "" : " (" + which + ")");
    }
};

std::ostream& operator<< (std::ostream& out, const Showings& s)
{
    return out << s.what << ": late " << s.late << " of " << s.played << " (" << s.times << ")";
}

// Each case's showings, told at the end of the test however it ended, and checked.
struct Report
{
    ~Report()
    {
        for (const auto* s : cases)
        {
            std::cout << *s << "\n";
            EXPECT_EQ (s->late, 0) << *s;
        }
    }

    std::vector<const Showings*> cases;
};

// The app with a home of its own: ALSA's null device for a sound card, no update check,
// a JACK server name that no server has.
struct PrivateHome
{
    PrivateHome()
    {
        options.environment = { { "JACK_DEFAULT_SERVER", "marlock-test-none-" + std::to_string (getpid()) } };
        made = testing_support::makePrivateFolder (home.getChildFile (".local/share/Tarnwick/Marlock"))
            && home.getChildFile (".local/share/Tarnwick/Marlock/Settings.xml").replaceWithText ("<MLX_SETTINGS autoUpdateCheck=\"0\"/>")
            && home.getChildFile (".asoundrc").replaceWithText ("pcm.!default {\n    type null\n}\n");
    }

    TemporaryFolder folder { "marlock-answer-" };
    const juce::File home = folder.folder;
    bool made = false;
    AppOptions options;
};

// A desktop of the test's own with the app on it, the pointer resting away from it and
// the editor photographed at rest.
struct PrivateDesktop
{
    PrivateDesktop()
    {
        if (! private_.made || screen.display == nullptr || ! windowManager.running())
            return;
        app.emplace (screen.display, private_.home, private_.options);
        if (app->window == 0 || ! app->waitForEditorWidth (1120))
            return;
        xdotool ({ "mousemove", str (away.x), str (away.y) });
        // The window manager may still move the window as it answers the app's first
        // requests: the editor is found where the window has come to rest.
        juce::Rectangle<int> placed;
        const auto window = settledPicture ([this, &placed] {
            const auto now = app->currentBounds();
            return std::exchange (placed, now) == now ? screenPicture (screen.display, now) : juce::Image();
        });
        if (! window.isValid())
            return;
        canvas = app->canvas (0.8f);
        editor = { canvas.origin.x, canvas.origin.y, 1120, 720 };
        // At rest once the first paints are over, and those of whatever the pointer left.
        rest = settledPicture ([this] { return screenPicture (screen.display, editor); });
        restBounds = app->bounds();
    }

    // Whether the editor opened at its size and was photographed at rest; a picture of the
    // screen shows what came instead.
    bool ready() const
    {
        if (rest.isValid() && ! app->bounds().contains (away))
            return true;
        if (screen.display != nullptr)
            savePicture (wholeScreen (screen.display), "answer-not-ready.png");
        return false;
    }

    // A click at a point of the screen, the pointer then moved away at once.
    void clickAndLeave (juce::Point<int> p) const
    {
        xdotool ({ "mousemove", str (p.x), str (p.y), "click", "1", "mousemove", str (away.x), str (away.y) });
    }

    // Whether the app answered a step of the test (done() came true), counted in `steps`:
    // late past stepAnswersWithin. Input that waits in Xlib's queue may wait for good on a
    // screen where nothing moves: once the step is counted late, the app's window is sent
    // an event it ignores (a property of the test's own changes), which has it read its
    // queue, and the rounds go on.
    bool answers (Showings& steps, const std::string& step, const std::function<bool()>& done)
    {
        const auto start = Clock::now();
        const bool inTime = waitUntil (done, stepAnswersWithin);
        steps.add (inTime ? std::optional (std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start)) : std::nullopt,
                   stepAnswersWithin, step);
        if (inTime)
            return true;
        savePicture (wholeScreen (screen.display), "answer-unanswered-" + juce::String (steps.late) + ".png");
        std::cout << step << ": unanswered; " << whereThingsAre() << "\n";
        const long value = steps.late;
        XChangeProperty (screen.display, app->window, XInternAtom (screen.display, "MARLOCK_TEST_NUDGE", False), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
        XSync (screen.display, False);
        if (waitUntil (done, 30s))
            return true;
        savePicture (wholeScreen (screen.display), "answer-stuck.png");
        return false;
    }

    // The screen as a showing ended; when it came late, also the editor with what stayed
    // stale marked, and the editor at rest to set beside it.
    void saveShowing (const juce::String& name, bool late, const std::vector<juce::Rectangle<int>>& over) const
    {
        savePicture (wholeScreen (screen.display), name + ".png");
        if (! late)
            return;
        savePicture (staleMarked (screen.display, rest, editor, over), name + "-stale.png");
        savePicture (rest, "answer-rest.png");
    }

    // The child of the root that holds `w` (a window manager's frame, or an unmanaged window).
    Window topLevelOf (Window w) const
    {
        for (int depth = 0; w != 0 && depth < 64; ++depth)
        {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int n = 0;
            if (! XQueryTree (screen.display, w, &root, &parent, &children, &n))
                return 0;
            if (children != nullptr)
                XFree (children);
            if (parent == root)
                return w;
            w = parent;
        }
        return 0;
    }

    // Where the app's window and the pointer are, and which window has the keyboard.
    std::string whereThingsAre()
    {
        Window root = 0, child = 0, focus = 0;
        int x = 0, y = 0, wx = 0, wy = 0, revert = 0;
        unsigned int mask = 0;
        XQueryPointer (screen.display, DefaultRootWindow (screen.display), &root, &child, &x, &y, &wx, &wy, &mask);
        XGetInputFocus (screen.display, &focus, &revert);
        return "the window at " + app->bounds().toString().toStdString() + " (at rest at " + restBounds.toString().toStdString()
             + "), the pointer at " + std::to_string (x) + "," + std::to_string (y) + " over " + std::to_string (child)
             + ", the keyboard with " + std::to_string (focus) + " in " + std::to_string (topLevelOf (focus)) + ", the app " + app->state() + app->windowsOnScreen();
    }

    PrivateHome private_;
    PrivateScreen screen { screenWidth, screenHeight, PrivateScreen::Windows::onScreen };
    TemporaryFolder managerHome { "marlock-openbox-" };
    WindowManager windowManager { screen.display, managerHome.folder.getFullPathName().toStdString() };
    std::optional<App> app;
    Canvas canvas;
    juce::Rectangle<int> editor; // on the screen
    juce::Image rest;            // the editor at rest, nothing over it
    juce::Rectangle<int> restBounds; // the window as the editor was photographed at rest
};
// The app on a desktop of its own, its editor at rest, before each test.
struct WindowsAnswerEndToEnd : ::testing::Test
{
    void SetUp() override
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        shown = std::make_unique<PrivateDesktop>();
        ASSERT_NE (shown->screen.display, nullptr) << "no private X server (Xvfb -displayfd)";
        ASSERT_TRUE (xdotool ({ "version" })) << "xdotool is missing: bash tools/deps.sh installs it";
        ASSERT_TRUE (shown->windowManager.running()) << "openbox did not start: bash tools/deps.sh installs it";
        ASSERT_TRUE (shown->app && shown->app->window != 0) << "no window titled \"Marlock\" appeared";
        ASSERT_TRUE (shown->ready()) << shown->app->bounds().toString();
    }

    std::unique_ptr<PrivateDesktop> shown;
};
} // namespace

// Options on the window's title bar, "Audio/MIDI Settings...", the device type changed
// from ALSA to JACK (no JACK server: the dialog shrinks) and back, the dialog closed.
TEST_F (WindowsAnswerEndToEnd, TheEditorShowsAgainWhatMenusAndTheSettingsDialogUncover)
{
    auto& desktop = *shown;
    auto* display = desktop.screen.display;
    auto& app = *desktop.app;
    savePicture (wholeScreen (display), "answer-at-rest.png");

    // The Options button, drawn by the framework on the window's title bar at (8, 6), 60 wide.
    const auto window = app.bounds();
    const auto border = (window.getWidth() - desktop.editor.getWidth()) / 2;
    const auto titleBar = desktop.editor.getY() - window.getY() - border;
    const juce::Point<int> options (window.getX() + 38, window.getY() + 6 + (titleBar - 8) / 2);

    Showings menuClosed { "the editor under the Options menu, the settings dialog open" },
             dialogShrank { "the editor the settings dialog uncovered as it shrank" },
             dialogClosed { "the editor under the settings dialog, closed" },
             steps { "a click or a close request, answered" };
    const Report report { { &menuClosed, &dialogShrank, &dialogClosed, &steps } };
    const auto notUnder = [display] (Window dialog) {
        return [display, dialog] {
            auto over = menus (display);
            if (dialog != 0)
                over.push_back (frameOf (display, dialog));
            return over;
        };
    };
    const auto settingsDialog = [display] { return xwindows::findWindow (display, DefaultRootWindow (display), "Audio/MIDI Settings"); };
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round + 1));
        const auto name = [round] (const char* what) { return juce::String ("answer-") + what + "-" + juce::String (round + 1) + ".png"; };

        // Options opens its menu where the button was pressed; its first item is the settings.
        const auto before = topLevels (display);
        xdotool ({ "mousemove", str (options.x), str (options.y), "click", "1" });
        std::optional<juce::Rectangle<int>> menu;
        ASSERT_TRUE (desktop.answers (steps, "the Options menu opens", [&] { return (menu = newMenu (display, before)).has_value(); })) << "the Options menu did not open";
        sleepFor (afterAListOpens);
        ASSERT_TRUE ((menu = settledMenu (display, before)).has_value()) << "the Options menu did not come to rest";
        if (round == 0)
            savePicture (wholeScreen (display), name ("options-menu"));
        desktop.clickAndLeave ({ menu->getX() + 40, menu->getY() + 12 });

        Window dialog = 0;
        ASSERT_TRUE (desktop.answers (steps, "the settings dialog opens", [&] { return (dialog = settingsDialog()) != 0 && ! frameOf (display, dialog).isEmpty(); }))
            << "the settings dialog did not open";
        const auto tookMenu = timeUntilAtRest (display, desktop.rest, desktop.editor, notUnder (dialog), 5s);
        menuClosed.add (tookMenu, uncoveredShowsWithin);
        if (const bool late = ! tookMenu || *tookMenu > uncoveredShowsWithin; round == 0 || late)
            desktop.saveShowing ("answer-settings-open-" + juce::String (round + 1), late, notUnder (dialog)());

        // The device type's box, at the top of the dialog: its menu lists ALSA, then JACK.
        // A click that gives the dialog the keyboard moves it away from the editor's window
        // first, and the framework closes a menu the moment the keyboard leaves its app's
        // windows: as a person does, the dialog is clicked once it is active.
        ASSERT_TRUE (desktop.answers (steps, "the settings dialog takes the keyboard", [&] { return xwindows::hasInputFocus (display, dialog); }))
            << "the settings dialog never took the keyboard";
        // The window manager may still move the dialog as it answers the framework's early
        // requests: its box is clicked where the dialog has come to rest.
        juce::Rectangle<int> content;
        ASSERT_TRUE (settledPicture ([&] { return screenPicture (display, content = areaOf (display, dialog)); }).isValid())
            << "the settings dialog did not come to rest";
        const auto typeBox = content.getPosition() + juce::Point<int> (juce::roundToInt ((float) content.getWidth() * 0.65f), 15 + 12);
        const auto chooseType = [&] (float fractionDown, const std::function<bool()>& chosen) {
            const auto menusBefore = topLevels (display);
            // As a person does, the pointer stays on the box until its list shows.
            xdotool ({ "mousemove", str (typeBox.x), str (typeBox.y), "click", "1" });
            std::optional<juce::Rectangle<int>> list;
            if (! desktop.answers (steps, "the device types' menu opens", [&] { return (list = newMenu (display, menusBefore)).has_value(); }))
                return false;
            sleepFor (afterAListOpens);
            if (! (list = settledMenu (display, menusBefore)))
                return false;
            desktop.clickAndLeave ({ list->getCentreX(), list->getY() + juce::roundToInt ((float) list->getHeight() * fractionDown) });
            return desktop.answers (steps, "the device type changes", chosen);
        };
        const auto large = frameOf (display, dialog);
        ASSERT_TRUE (chooseType (0.75f, [&] { return frameOf (display, dialog).getHeight() < large.getHeight(); }))
            << "the dialog did not shrink for JACK";
        const auto small = frameOf (display, dialog);
        EXPECT_FALSE (desktop.editor.getIntersection (large.withTrimmedTop (small.getHeight())).isEmpty())
            << "the dialog uncovered none of the editor as it shrank: " << large.toString() << " to " << small.toString();
        const auto tookShrink = timeUntilAtRest (display, desktop.rest, desktop.editor, notUnder (dialog), 5s);
        dialogShrank.add (tookShrink, uncoveredShowsWithin);
        if (const bool late = ! tookShrink || *tookShrink > uncoveredShowsWithin; round == 0 || late)
            desktop.saveShowing ("answer-settings-jack-" + juce::String (round + 1), late, notUnder (dialog)());

        // Back to ALSA, then the dialog closed as the window manager closes it.
        ASSERT_TRUE (chooseType (0.25f, [&] { return frameOf (display, dialog).getHeight() > small.getHeight(); }))
            << "the dialog did not grow back for ALSA";
        xwindows::requestClose (display, dialog);
        ASSERT_TRUE (desktop.answers (steps, "the settings dialog closes", [&] { return settingsDialog() == 0; })) << "the settings dialog did not close";
        const auto tookClose = timeUntilAtRest (display, desktop.rest, desktop.editor, notUnder (0), 5s);
        dialogClosed.add (tookClose, uncoveredShowsWithin);
        if (const bool late = ! tookClose || *tookClose > uncoveredShowsWithin; round == 0 || late)
            desktop.saveShowing ("answer-settings-closed-" + juce::String (round + 1), late, notUnder (0)());
    }

    EXPECT_TRUE (app.closeAndWait()) << "the app did not end cleanly after its window was closed";
}

// SAVE on the preset bar opens the save dialog, which takes the keyboard; keys typed one
// at a time, at uneven pauses, each show in the name field at once.
TEST_F (WindowsAnswerEndToEnd, KeysTypedIntoTheSaveDialogShowAtOnce)
{
    auto& desktop = *shown;
    auto* display = desktop.screen.display;
    auto& app = *desktop.app;

    Showings keys { "a key typed into the name field" }, dialogClosed { "the editor under the save dialog, closed" },
             steps { "a click or a key that opens or closes the dialog, answered" };
    const Report report { { &keys, &dialogClosed, &steps } };
    const auto saveDialog = [display] { return xwindows::findWindow (display, DefaultRootWindow (display), "Save preset"); };
    std::mt19937 random (7);
    struct Looks
    {
        juce::Image proposed, emptied; // the dialog as it opens, and once its proposed name is gone
    };
    std::map<std::pair<int, int>, Looks> looksBySize;
    constexpr int rounds = 4;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round + 1));
        const auto name = [round] (const char* what) { return juce::String ("answer-") + what + "-" + juce::String (round + 1) + ".png"; };

        desktop.clickAndLeave (desktop.canvas.toScreen ({ 1053.0f, 31.0f }));
        Window dialog = 0;
        // Looked for closely: in later rounds the first key goes the moment the dialog has the keyboard.
        const auto start = Clock::now();
        while (! ((dialog = saveDialog()) != 0 && xwindows::hasInputFocus (display, dialog)) && Clock::now() < start + 5s)
            sleepFor (1ms);
        ASSERT_TRUE (desktop.answers (steps, "the save dialog opens", [&] { return (dialog = saveDialog()) != 0 && xwindows::hasInputFocus (display, dialog); }))
            << "no save dialog took the keyboard";
        // The dialog lays itself out as it opens; its frame is taken once it stays put.
        auto area = frameOf (display, dialog);
        for (const auto end = Clock::now() + 5s; Clock::now() < end && ! area.isEmpty();)
        {
            sleepFor (50ms);
            if (std::exchange (area, frameOf (display, dialog)) == area)
                break;
        }
        const auto picture = [&] { return screenPicture (display, area); };

        // The first key takes away the proposed name, which the field selected as it took
        // the keyboard. The first time the dialog opens at a size it is seen with its name
        // and then without it; from then on the key goes at once. It opens at one size: the
        // window manager's answer to an early size of its layout must not cut it short.
        auto& looks = looksBySize[{ area.getWidth(), area.getHeight() }];
        EXPECT_EQ (looksBySize.size(), 1u) << "the save dialog opened at another size, " << area.toString()
                                           << ", than before, " << looksBySize.begin()->first.first << " x "
                                           << looksBySize.begin()->first.second;
        if (! looks.emptied.isValid())
        {
            looks.proposed = picture();
            for (const auto end = Clock::now() + 5s; Clock::now() < end;)
            {
                // Settled once two looks in a row differ in no more than the caret's blink.
                sleepFor (30ms);
                auto now = picture();
                const bool settled = changedPixels (now, looks.proposed) < 100;
                looks.proposed = now;
                if (settled)
                    break;
            }
            savePicture (wholeScreen (display), name ("save-open"));
            EXPECT_TRUE (xdotool ({ "key", "BackSpace" }));
            keys.add (timeUntilShown (picture, [&] (const juce::Image& now) { return changedPixels (now, looks.proposed) > 300; }),
                      keyShowsWithin);
            sleepFor (600ms);
            looks.emptied = picture();
        }
        else
        {
            EXPECT_TRUE (xdotool ({ "key", "BackSpace" }));
            // The field empty, the caret on or off.
            keys.add (timeUntilShown (picture, [&] (const juce::Image& now) { return changedPixels (now, looks.emptied) < 60; }),
                      keyShowsWithin);
        }
        const auto& emptied = looks.emptied;
        // The caret now stands where the name began.
        int reached = leftmostDifference (emptied, looks.proposed) + 3;
        // Each further key ("m" or "w", some ten pixels wide) takes the text, and the change
        // from the empty field, further right than the blinking caret reaches.
        const auto rightmostChange = [&] (const juce::Image& now) { return rightmostDifference (now, emptied); };
        for (int k = 0; k < 8; ++k)
        {
            sleepFor (std::chrono::milliseconds (std::uniform_int_distribution<int> (60, 420) (random)));
            EXPECT_TRUE (xdotool ({ "key", k % 2 == 0 ? "m" : "w" }));
            const auto took = timeUntilShown (picture, [&] (const juce::Image& now) {
                const auto right = rightmostChange (now);
                return right >= reached + 5 ? (reached = right, true) : false;
            });
            keys.add (took, keyShowsWithin);
            if (! took || *took > keyShowsWithin)
                savePicture (picture(), name (("save-key-late-" + std::to_string (k + 1)).c_str()));
            // Whatever came of it, the next key is judged from where the text now ends.
            for (const auto end = Clock::now() + 400ms; ! took && Clock::now() < end; sleepFor (20ms))
                reached = std::max (reached, rightmostChange (picture()));
        }
        if (round == 0)
            savePicture (wholeScreen (display), name ("save-typed"));

        EXPECT_TRUE (xdotool ({ "key", "Escape" }));
        ASSERT_TRUE (desktop.answers (steps, "the save dialog closes", [&] { return saveDialog() == 0; })) << "the save dialog did not close";
        const auto tookClose = timeUntilAtRest (display, desktop.rest, desktop.editor, [display] { return menus (display); }, 5s);
        dialogClosed.add (tookClose, uncoveredShowsWithin);
        if (const bool late = ! tookClose || *tookClose > uncoveredShowsWithin; round == 0 || late)
            desktop.saveShowing ("answer-save-closed-" + juce::String (round + 1), late, menus (display));
    }

    EXPECT_TRUE (app.closeAndWait()) << "the app did not end cleanly after its window was closed";
}
