// What the built app says about JACK on its stderr. The framework opens a JACK client
// whenever it looks for devices, and the JACK library reports each failure to reach a
// server: while JACK is not the chosen device type the app keeps all of that to itself;
// a saved JACK setup whose server is gone costs one line, naming what plays instead; and
// once JACK plays, JACK's own messages are heard again.
#include <gtest/gtest.h>

#include "AppRun.h"
#include "PrivateFolder.h"
#include "support/JackServer.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace
{
using namespace apprun;

// A home of the test's own: ALSA's null device for a sound card, no update check, and
// the host's settings holding `audioSetup` when one is given.
struct Home
{
    explicit Home (const std::optional<juce::String>& audioSetup)
    {
        ok = testing_support::makePrivateFolder (folder.folder.getChildFile (".local/share/Tarnwick/Marlock"))
             && folder.folder.getChildFile (".local/share/Tarnwick/Marlock/Settings.xml").replaceWithText ("<MLX_SETTINGS autoUpdateCheck=\"0\"/>")
             && folder.folder.getChildFile (".asoundrc").replaceWithText ("pcm.!default {\n    type null\n}\n");
        if (ok && audioSetup)
            ok = folder.folder.getChildFile (".config").createDirectory()
                 && hostSettings().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                    "  <VALUE name=\"audioSetup\">\n    " + *audioSetup + "\n  </VALUE>\n</PROPERTIES>\n");
    }

    juce::File hostSettings() const { return folder.folder.getChildFile (".config/Marlock.settings"); }
    juce::File errors() const { return folder.folder.getChildFile ("stderr.txt"); }
    const juce::File& path() const { return folder.folder; }

    // The device type of the setup the host keeps.
    juce::String savedDeviceType() const
    {
        if (const auto settings = juce::parseXML (hostSettings()))
            for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == "audioSetup" && value->getFirstChildElement() != nullptr)
                    return value->getFirstChildElement()->getStringAttribute ("deviceType");
        return {};
    }

    TemporaryFolder folder { "marlock-quiet-" };
    bool ok = false;
};

const juce::String savedAlsa { "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>" };
const juce::String savedJack { "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>" };

// The app's lines on stderr that speak of JACK or its server, in any case (the library's
// "Cannot connect to server socket" names neither JACK nor the library).
juce::StringArray jackLines (const juce::File& errors)
{
    juce::StringArray lines;
    lines.addLines (errors.loadFileAsString());
    juce::StringArray jack;
    for (const auto& line : lines)
        if (line.containsIgnoreCase ("jack") || line.containsIgnoreCase ("server"))
            jack.add (line);
    return jack;
}

juce::String shown (const juce::File& errors)
{
    const auto text = errors.loadFileAsString().trimEnd();
    return text.isEmpty() ? juce::String ("(nothing)") : "\n" + text;
}

// The app's errors kept in `errors`, with the environment given.
AppOptions keepingErrors (const juce::File& errors, std::map<std::string, std::string> environment = {})
{
    AppOptions options;
    options.environment = std::move (environment);
    options.errorsTo = errors.getFullPathName().toStdString();
    return options;
}

// A name no JACK server has, so no start reaches a user's own server.
std::map<std::string, std::string> noJackServer()
{
    return { { "JACK_DEFAULT_SERVER", "marlock-test-none-" + std::to_string (getpid()) } };
}

struct TestDisplay
{
    TestDisplay()
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        if (display != nullptr)
            xwindows::makeWindowManagerAtoms (display);
    }

    DisplayConnection connection;
    Display* display = connection.display;
};
} // namespace

// With ALSA chosen, or nothing saved yet, and no JACK server anywhere, a whole run of the
// app, from its start to its close, says nothing of JACK.
TEST (QuietStartEndToEnd, WithoutAJackServerAnAlsaRunSaysNothingOfJack)
{
    TestDisplay screen;
    ASSERT_NE (screen.display, nullptr) << "no X display: run the tests through the README's test command";

    for (const auto& saved : { std::optional<juce::String>(), std::optional<juce::String> (savedAlsa) })
    {
        SCOPED_TRACE (saved ? "a saved ALSA setup" : "no saved setup");
        Home home (saved);
        ASSERT_TRUE (home.ok) << home.path().getFullPathName();
        {
            App app (screen.display, home.path(), keepingErrors (home.errors(), noJackServer()));
            ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared; stderr: " << shown (home.errors());
            ASSERT_TRUE (app.waitForEditorWidth (1120)) << app.bounds().toString();
            ASSERT_TRUE (app.settled().isValid()) << "the window's first paints did not end";
            EXPECT_TRUE (app.closeAndWait()) << "the app did not end cleanly after its window was closed";
        }
        EXPECT_EQ (jackLines (home.errors()).size(), 0) << "the app's stderr: " << shown (home.errors());
    }
}

// A saved JACK setup whose server cannot be reached: the app plays through ALSA instead and
// says so in one line; the setup it keeps is still JACK's, for the next start.
TEST (QuietStartEndToEnd, ASavedJackSetupWithoutItsServerCostsOneLine)
{
    TestDisplay screen;
    ASSERT_NE (screen.display, nullptr) << "no X display: run the tests through the README's test command";
    Home home (savedJack);
    ASSERT_TRUE (home.ok) << home.path().getFullPathName();
    {
        App app (screen.display, home.path(), keepingErrors (home.errors(), noJackServer()));
        ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared; stderr: " << shown (home.errors());
        ASSERT_TRUE (app.waitForEditorWidth (1120)) << app.bounds().toString();
        EXPECT_TRUE (waitUntil ([&] { return ! jackLines (home.errors()).isEmpty(); }, 30s)) << "nothing said of JACK";
        ASSERT_TRUE (app.settled().isValid()) << "the window's first paints did not end";
        EXPECT_TRUE (app.closeAndWait()) << "the app did not end cleanly after its window was closed";
    }
    const auto lines = jackLines (home.errors());
    ASSERT_EQ (lines.size(), 1) << "the app's stderr: " << shown (home.errors());
    EXPECT_TRUE (lines[0].contains ("JACK server cannot be reached")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("playing through ALSA")) << lines[0];
    EXPECT_EQ (home.savedDeviceType(), "JACK");
}

// Once JACK plays, JACK's own messages are heard again: its server going away is reported.
TEST (QuietStartEndToEnd, WithJackPlayingJacksOwnMessagesAreHeard)
{
    auto server = std::make_unique<testing_support::JackServer>();
    if (! server->running())
        GTEST_SKIP() << "no JACK server: " << server->problem();
    testing_support::JackListener ear (*server);
    ASSERT_TRUE (ear.active()) << "the test's own client did not get onto its JACK server";

    TestDisplay screen;
    ASSERT_NE (screen.display, nullptr) << "no X display: run the tests through the README's test command";
    Home home (savedJack);
    ASSERT_TRUE (home.ok) << home.path().getFullPathName();

    App app (screen.display, home.path(), keepingErrors (home.errors()));
    ASSERT_NE (app.window, 0u) << "no window titled \"Marlock\" appeared; stderr: " << shown (home.errors());
    ASSERT_TRUE (waitUntil ([&ear] { return ear.connected ("Marlock:out_1", "system:playback_1"); }, 60s))
        << "the app did not play through the JACK server";
    ASSERT_TRUE (app.waitForEditorWidth (1120)) << app.bounds().toString();
    ASSERT_TRUE (app.settled().isValid()) << "the window's first paints did not end";
    EXPECT_EQ (jackLines (home.errors()).size(), 0) << "the app's stderr while JACK plays: " << shown (home.errors());

    const bool onServer = ear.connected ("Marlock:out_1", "system:playback_1");
    const auto stopping = Clock::now();
    server.reset();
    const auto stopped = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - stopping);
    EXPECT_TRUE (waitUntil ([&] { return jackLines (home.errors()).size() > 0; }, 30s))
        << "the server went away unreported; the app " << (onServer ? "played on it" : "was no longer on it")
        << " as it was stopped, which took " << stopped.count() << " ms; the app's stderr: " << shown (home.errors());
    for (const auto& line : jackLines (home.errors()))
        EXPECT_TRUE (line.startsWith ("JACK: ")) << line;
    EXPECT_TRUE (app.closeAndWait()) << "the app did not end cleanly after its window was closed";
}
