// Plays the built app as a musician would: real X input (xdotool) on its window under
// a private home, where ALSA's null device stands in for a sound card. Saves a preset
// under a typed name, checks what the app saved after a close through the window
// manager's protocol, and photographs the whole window at three sizes into the build
// folder for a person to look at, the largest on a screen large enough for it, and once
// more on a small screen that it must fit. Plays it once more through a JACK server of the
// test's own.
#include <gtest/gtest.h>

#include "AppRun.h"
#include "PrivateScreen.h"
#include "SavedFiles.h"

#include "core/Chords.h"
#include "core/ParamIndex.h"
#include "presets/PresetList.h"
#include "window/ScreenFit.h"

#include "PrivateFolder.h"
#include "support/JackServer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace apprun;
using xwindows::xdotool;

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
    if (const auto state = savedfiles::processorState (home))
        for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return (float) param->getDoubleAttribute ("value");
    return {};
}

// The start-up preset's chord, and a chord of another family to click instead.
int startupChord()
{
    for (const auto& preset : mlx::factoryPresets())
        if (preset.name == "Golden Ripple")
            return juce::roundToInt (preset.values[(size_t) mlx::pChord]);
    return 0;
}

int chordToPlay()
{
    const auto& chords = mlx::chordTypes();
    const auto avoid = chords[(size_t) juce::jlimit (0, (int) chords.size() - 1, startupChord())].family;
    for (size_t i = 0; i < chords.size(); ++i)
        if (chords[i].family != avoid && chords[i].family != mlx::Family::Minor)
            if (i + 1 < chords.size() && chords[i + 1].family == chords[i].family)
                return (int) i + 1; // the second key of its row
    return 1;
}

// The centre of a chord's key in canvas units: the grid at (28, 100, 542, 156), one row
// per family with 4-unit gaps, a 62-unit label column, rows as wide as the largest family.
juce::Point<float> chordKeyCentre (int chord)
{
    const auto& chords = mlx::chordTypes();
    int counts[6] {};
    for (const auto& c : chords)
        ++counts[(int) c.family];
    const auto widest = *std::max_element (std::begin (counts), std::end (counts));
    const auto rowHeight = (156.0f - 20.0f) / 6.0f, cellWidth = (542.0f - 62.0f - 4.0f * (float) (widest - 1)) / (float) widest;
    const auto family = (int) chords[(size_t) chord].family;
    int column = 0;
    for (int i = 0; i < chord; ++i)
        column += (int) chords[(size_t) i].family == family ? 1 : 0;
    return { 28.0f + 62.0f + (float) column * (cellWidth + 4.0f) + cellWidth / 2.0f,
             100.0f + (float) family * (rowHeight + 4.0f) + (rowHeight - 2.0f) / 2.0f };
}

// A white key of the chord display's keyboard at (606, 96, 382, 206), low in the key so no black key covers it.
juce::Point<float> whiteKeyCentre (int whiteIndex)
{
    const float w = 382.0f, h = 206.0f;
    const juce::Rectangle<float> keys (6.0f, 0.56f * h + 5.0f, w - 12.0f, 0.44f * h - 10.0f);
    const auto pitch = keys.getWidth() / 35.0f;
    return { 606.0f + keys.getX() + ((float) whiteIndex + 0.5f) * pitch, 96.0f + keys.getY() + 0.85f * keys.getHeight() };
}

// The audio setup the standalone host keeps in its settings file.
std::unique_ptr<juce::XmlElement> savedAudioSetup (const juce::File& home)
{
    const auto settings = juce::parseXML (home.getChildFile (".config/Marlock.settings"));
    if (settings != nullptr)
        for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "audioSetup" && value->getFirstChildElement() != nullptr)
                return std::make_unique<juce::XmlElement> (*value->getFirstChildElement());
    return {};
}

} // namespace

TEST (StandaloneEndToEnd, PlaysFromTheWindowAndKeepsWhatItWasToldAcrossRuns)
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    DisplayConnection connection;
    Display* display = connection.display;
    ASSERT_NE (display, nullptr) << "no X display: run the tests through the README's test command";
    ASSERT_TRUE (xdotool ({ "version" })) << "xdotool is missing: bash tools/deps.sh installs it";
    int compositeEvent = 0, compositeError = 0;
    ASSERT_TRUE (XCompositeQueryExtension (display, &compositeEvent, &compositeError)) << "the X server has no Composite";
    XCompositeRedirectSubwindows (display, DefaultRootWindow (display), CompositeRedirectAutomatic);
    xwindows::makeWindowManagerAtoms (display);

    // The home is private to this user, as the app asks of its data folder.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("marlock-e2e-" + juce::Uuid().toString());
    const struct RemovedAtEnd
    {
        juce::File folder;
        ~RemovedAtEnd() { folder.deleteRecursively(); }
    } removeHome { home };
    ASSERT_TRUE (testing_support::makePrivateFolder (home.getChildFile (".local/share/Tarnwick/Marlock")));
    // ALSA's null device: the app gets an output without a sound card.
    home.getChildFile (".asoundrc").replaceWithText ("pcm.!default {\n    type null\n}\n");
    // No daily update check: the app must not ask the network from a test.
    const auto settings = home.getChildFile (".local/share/Tarnwick/Marlock/Settings.xml");
    ASSERT_TRUE (settings.replaceWithText ("<MLX_SETTINGS autoUpdateCheck=\"0\"/>"));

    const auto chord = chordToPlay();
    ASSERT_NE (chord, startupChord());

    // First run: a fresh settings folder opens 1120 x 720.
    {
        App app (display, home);
        ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared";
        ASSERT_TRUE (app.waitForEditorWidth (1120)) << app.bounds().toString();
        const auto opening = app.settled();
        ASSERT_TRUE (opening.isValid()) << "the window's first paints did not end";
        const auto canvas = app.canvas (0.8f);
        const auto windowOrigin = app.bounds().getPosition();
        savePicture (opening, "e2e-scale-0.8.png");
        const auto meter = canvas.toWindow ({ 1218, 24, 110, 13 }, windowOrigin);
        EXPECT_EQ (litMeterPixels (opening, meter), 0) << "the meter is lit before anything was played";

        // A chord of another family from the grid, then a key of the on-screen keyboard, held.
        const auto chordKey = canvas.toScreen (chordKeyCentre (chord));
        EXPECT_TRUE (xdotool ({ "mousemove", str (chordKey.x), str (chordKey.y), "sleep", "0.1", "click", "1" }));
        const auto pianoKey = canvas.toScreen (whiteKeyCentre (17));
        EXPECT_TRUE (xdotool ({ "mousemove", str (pianoKey.x), str (pianoKey.y), "sleep", "0.1", "mousedown", "1" }));
        // The key sounds within a block or two; a busy machine may take longer to show it.
        juce::Image playing;
        waitUntil ([&] {
            playing = capture (display, app.window);
            return litMeterPixels (playing, meter) > 10;
        }, 30s);
        EXPECT_TRUE (xdotool ({ "mouseup", "1" }));
        savePicture (playing, "e2e-playing.png");
        EXPECT_GT (litMeterPixels (playing, meter), 10) << "the held key was not heard: the meter stayed dark";

        // SAVE on the bar, then a name typed at once and Return: the preset is saved under it.
        const auto save = canvas.toScreen ({ 1053.0f, 31.0f });
        EXPECT_TRUE (xdotool ({ "mousemove", str (save.x), str (save.y), "sleep", "0.1", "click", "1" }));
        Window dialog = 0;
        EXPECT_TRUE (waitUntil ([&] {
            dialog = xwindows::findWindow (display, DefaultRootWindow (display), "Save preset");
            return dialog != 0 && xwindows::hasInputFocus (display, dialog);
        }, 30s)) << "no save dialog took the keyboard";
        EXPECT_TRUE (xdotool ({ "type", "--delay", "30", "Night Bus" }));
        EXPECT_TRUE (xdotool ({ "key", "Return" }));
        const auto presets = home.getChildFile (".local/share/Tarnwick/Marlock/Presets/Other");
        EXPECT_TRUE (waitUntil ([&] { return presets.getChildFile ("Night Bus.mlxpreset").existsAsFile(); }, 30s))
            << "not saved under the typed name; saved: " << [&] {
                   juce::StringArray names;
                   for (const auto& f : presets.findChildFiles (juce::File::findFiles, false))
                       names.add (f.getFileName());
                   return names.joinIntoString (", ");
               }();
        EXPECT_FALSE (presets.getChildFile ("Golden Ripple (mine).mlxpreset").exists());
        EXPECT_TRUE (waitUntil ([&] { return xwindows::findWindow (display, DefaultRootWindow (display), "Save preset") == 0; }, 30s));

        EXPECT_TRUE (app.closeAndWait()) << "the app did not end cleanly after its window was closed";
    }
    EXPECT_EQ (savedfiles::savedScale (home), "0.800");
    EXPECT_EQ (savedParameter (home, "chord"), std::optional<float> ((float) chord)) << "the clicked chord was not saved";

    // Second run, without sound: the corner dragged to 700 wide gives the smallest window.
    home.getChildFile (".asoundrc").deleteFile();
    juce::Point<int> frame; // what the window adds to the editor's size: its title bar and border
    {
        App app (display, home);
        ASSERT_NE (app.window, 0u);
        ASSERT_TRUE (app.waitForEditorWidth (1120)) << app.bounds().toString();
        ASSERT_TRUE (app.settled().isValid()) << "the window's first paints did not end";
        frame = app.bounds().getBottomRight() - app.bounds().getPosition() - juce::Point<int> (1120, 720);
        const auto corner = app.canvas (0.8f).toScreen ({ 1394.0f, 894.0f });
        const auto target = corner - juce::Point<int> (420, 270);
        EXPECT_TRUE (xdotool ({ "mousemove", str (corner.x), str (corner.y), "mousedown", "1",
                                "mousemove", str (corner.x - 100), str (corner.y - 60), "sleep", "0.2",
                                "mousemove", str (target.x), str (target.y), "sleep", "0.2", "mouseup", "1" }));
        EXPECT_TRUE (app.waitForEditorWidth (700)) << app.bounds().toString();
        savePicture (app.settled(), "e2e-scale-0.5.png");
        EXPECT_EQ (app.bounds().getBottomRight() - app.bounds().getPosition() - frame, juce::Point<int> (700, 450));
        EXPECT_TRUE (app.closeAndWait());
    }
    EXPECT_EQ (savedfiles::savedScale (home), "0.500");

    // Third run, on a screen large enough for it: no saved state, the setting asks for the largest window.
    home.getChildFile (".config/Marlock.settings").deleteFile();
    savedfiles::instrumentSettings (home).replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MLX_SETTINGS autoUpdateCheck=\"0\" uiScale=\"1.6\"/>\n");
    {
        PrivateScreen large (2560, 1600);
        ASSERT_NE (large.display, nullptr) << "no private X server (Xvfb -displayfd)";
        App app (large.display, home);
        ASSERT_NE (app.window, 0u);
        ASSERT_TRUE (app.waitForEditorWidth (2240)) << app.bounds().toString();
        const auto picture = settledPicture ([&] { return capture (large.display, app.window); });
        EXPECT_GE (picture.getHeight(), 1440);
        savePicture (picture, "e2e-scale-1.6.png");
        EXPECT_TRUE (app.closeAndWait());
    }
    EXPECT_EQ (savedfiles::savedScale (home), "1.600");

    // Fourth run, on a 1280 x 800 screen: 150 % does not fit. The window opens at the largest
    // size that does, and its corner, dragged to the screen's far edge, takes it no further.
    // The 150 % stays the user's, for a larger screen.
    home.getChildFile (".config/Marlock.settings").deleteFile();
    savedfiles::instrumentSettings (home).replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MLX_SETTINGS autoUpdateCheck=\"0\" uiScale=\"1.5\"/>\n");
    {
        const juce::Rectangle<int> screen (0, 0, 1280, 800);
        PrivateScreen small (screen.getWidth(), screen.getHeight());
        ASSERT_NE (small.display, nullptr) << "no private X server (Xvfb -displayfd)";
        const auto fit = screenfit::largestScale (1.5f, 0.5f, { 1400, 900 },
                                                  { screen.getWidth() - frame.x, screen.getHeight() - frame.y });
        ASSERT_LT (fit, 1.5f);
        const auto width = juce::roundToInt (1400.0f * fit);
        App app (small.display, home);
        ASSERT_NE (app.window, 0u);
        ASSERT_TRUE (app.waitForEditorWidth (width)) << app.bounds().toString() << ", expected an editor " << width << " wide";
        EXPECT_TRUE (screen.contains (app.bounds())) << app.bounds().toString();
        savePicture (settledPicture ([&] { return capture (small.display, app.window); }), "e2e-clamped-1.5.png");

        // The corner dragged to the screen's far edge takes the window no further. A chord
        // clicked after the drag shows once the app has handled all of it.
        const auto canvas = app.canvas (fit);
        const auto corner = canvas.toScreen ({ 1394.0f, 894.0f });
        const auto chordDisplay = canvas.toWindow ({ 606, 96, 382, 206 }, app.bounds().getPosition());
        const auto chordShown = [&] { return capture (small.display, app.window).getClippedImage (chordDisplay); };
        const auto chordBefore = chordShown();
        EXPECT_TRUE (xdotool ({ "mousemove", str (corner.x), str (corner.y), "mousedown", "1",
                                "mousemove", str (corner.x + 40), str (corner.y + 5), "sleep", "0.2",
                                "mousemove", str (screen.getRight() - 1), str (corner.y + 10), "sleep", "0.2", "mouseup", "1" }));
        const auto chordKey = canvas.toScreen (chordKeyCentre (chordToPlay()));
        EXPECT_TRUE (xdotool ({ "mousemove", str (chordKey.x), str (chordKey.y), "sleep", "0.1", "click", "1" }));
        int widestSeen = 0;
        bool inside = true;
        EXPECT_TRUE (waitUntil ([&] {
            const auto now = app.bounds();
            widestSeen = std::max (widestSeen, now.getWidth());
            inside = inside && screen.contains (now);
            return ! samePixels (chordShown(), chordBefore);
        }, 60s)) << "the chord clicked after the drag never showed";
        EXPECT_TRUE (inside) << "the corner took the window past the screen's edge";
        EXPECT_EQ (widestSeen, width + frame.x);
        // Nor does it leave the window at another width once the drag is over.
        EXPECT_TRUE (settledPicture ([&] { return capture (small.display, app.window); }).isValid())
            << "the window never settled after the drag";
        EXPECT_EQ (app.bounds().getWidth(), width + frame.x) << app.bounds().toString();
        EXPECT_TRUE (app.closeAndWait());
    }
    // The scale the display brought the window down to is not the user's.
    EXPECT_EQ (savedfiles::savedScale (home), "1.500");
}

// With a JACK server holding the sound card, a setup that chose JACK (as the Audio/MIDI
// settings save it) opens the app's outputs on the server, wired to its playback ports;
// a held key is heard there, and the setup the app saves is JACK's and opens again.
TEST (StandaloneEndToEnd, PlaysThroughAJackServerAndKeepsItsSetup)
{
    testing_support::JackServer server;
    if (! server.running())
        GTEST_SKIP() << "no JACK server: " << server.problem();
    testing_support::JackListener ear (server);
    ASSERT_TRUE (ear.active()) << "the test's own client did not get onto its JACK server";

    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    DisplayConnection connection;
    Display* display = connection.display;
    ASSERT_NE (display, nullptr) << "no X display: run the tests through the README's test command";
    ASSERT_TRUE (xdotool ({ "version" })) << "xdotool is missing: bash tools/deps.sh installs it";
    xwindows::makeWindowManagerAtoms (display);

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("marlock-jack-" + juce::Uuid().toString());
    const struct RemovedAtEnd
    {
        juce::File folder;
        ~RemovedAtEnd() { folder.deleteRecursively(); }
    } removeHome { home };
    ASSERT_TRUE (testing_support::makePrivateFolder (home.getChildFile (".local/share/Tarnwick/Marlock")));
    ASSERT_TRUE (home.getChildFile (".local/share/Tarnwick/Marlock/Settings.xml").replaceWithText ("<MLX_SETTINGS autoUpdateCheck=\"0\"/>"));
    ASSERT_TRUE (home.getChildFile (".config").createDirectory());
    ASSERT_TRUE (home.getChildFile (".config/Marlock.settings").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
        "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>\n"
        "  </VALUE>\n</PROPERTIES>\n"));

    // The app's outputs, wired to the server's playback ports as the device opens.
    const auto outputsAppear = [&ear] {
        return waitUntil ([&ear] {
            return ear.connected ("Marlock:out_1", "system:playback_1") && ear.connected ("Marlock:out_2", "system:playback_2");
        }, 60s);
    };

    {
        App app (display, home);
        ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared";
        ASSERT_TRUE (outputsAppear()) << (ear.hasPort ("Marlock:out_1") ? "the app's outputs were not wired to the server's playback ports"
                                                                         : "the app's outputs did not appear on the JACK server");
        ASSERT_TRUE (ear.listenTo ("Marlock:out_1", 0) && ear.listenTo ("Marlock:out_2", 1));
        ASSERT_TRUE (app.waitForEditorWidth (1120)) << app.bounds().toString();
        ASSERT_TRUE (app.settled().isValid()) << "the window's first paints did not end";
        EXPECT_LT (ear.takePeak(), 1.0e-4f) << "the app sounded before a key was played";

        const auto pianoKey = app.canvas (0.8f).toScreen (whiteKeyCentre (17));
        EXPECT_TRUE (xdotool ({ "mousemove", str (pianoKey.x), str (pianoKey.y), "sleep", "0.1", "mousedown", "1" }));
        float heard = 0.0f;
        waitUntil ([&] { return (heard = std::max (heard, ear.takePeak())) > 0.01f; }, 30s);
        EXPECT_TRUE (xdotool ({ "mouseup", "1" }));
        EXPECT_GT (heard, 0.01f) << "the held key was not heard on the JACK server";

        EXPECT_TRUE (app.closeAndWait()) << "the app did not end cleanly after its window was closed";
    }
    // Gone with the app, so that the next start gets the same name.
    EXPECT_TRUE (waitUntil ([&ear] { return ! ear.hasPort ("Marlock:out_1"); }, 30s))
        << "the app's outputs stayed on the JACK server after it ended";
    const auto saved = savedAudioSetup (home);
    ASSERT_NE (saved, nullptr) << "the app saved no audio setup";
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), "system");

    // The setup as the app itself saved it.
    {
        App app (display, home);
        ASSERT_NE (app.window, 0u);
        EXPECT_TRUE (outputsAppear()) << "the saved JACK setup was not opened again";
        EXPECT_TRUE (app.closeAndWait());
    }
}
