// The standalone app keeps the JACK library's messages to itself while JACK does not play,
// logs them once it does, and says in one line when a saved JACK setup found no server.
#include "support/JackServer.h"
#include "window/JackMessages.h"
#include "window/StandaloneJack.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
using Handler = void (*) (const char*);

// The library's handlers as they were, put back at the end: they are the whole process's.
struct LibraryHandlers
{
    LibraryHandlers()
    {
        if (void* library = dlopen ("libjack.so.0", RTLD_LAZY))
        {
            error = reinterpret_cast<Handler*> (dlsym (library, "jack_error_callback"));
            info = reinterpret_cast<Handler*> (dlsym (library, "jack_info_callback"));
        }
        if (error != nullptr && info != nullptr)
            saved = { *error, *info };
    }
    ~LibraryHandlers() { restore(); }

    void restore() const
    {
        if (error != nullptr && info != nullptr)
        {
            *error = saved.first;
            *info = saved.second;
        }
    }

    bool known() const { return error != nullptr && info != nullptr; }

    Handler* error = nullptr;
    Handler* info = nullptr;
    std::pair<Handler, Handler> saved {};
};

struct CapturedLog : juce::Logger
{
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;
};

// What `attempt` writes on this process's stderr.
std::string stderrOf (const std::function<void()>& attempt)
{
    std::fflush (stderr);
    FILE* file = std::tmpfile();
    const int kept = dup (STDERR_FILENO);
    dup2 (fileno (file), STDERR_FILENO);
    attempt();
    std::fflush (stderr);
    dup2 (kept, STDERR_FILENO);
    close (kept);
    std::string text;
    std::rewind (file);
    for (int c; (c = std::fgetc (file)) != EOF;)
        text += (char) c;
    std::fclose (file);
    return text;
}

// The library's own handlers, which print on stderr: null asks for them (jack/jack.h).
bool useLibraryDefaults()
{
    void* library = dlopen ("libjack.so.0", RTLD_LAZY);
    using SetHandler = void (*) (Handler);
    auto setError = reinterpret_cast<SetHandler> (library != nullptr ? dlsym (library, "jack_set_error_function") : nullptr);
    auto setInfo = reinterpret_cast<SetHandler> (library != nullptr ? dlsym (library, "jack_set_info_function") : nullptr);
    if (setError == nullptr || setInfo == nullptr)
        return false;
    setError (nullptr);
    setInfo (nullptr);
    return true;
}

// A client's attempt on a server nobody runs, which the library reports.
void reachForAServerNobodyRuns()
{
    const auto* jack = testing_support::JackLibrary::get();
    ASSERT_NE (jack, nullptr);
    const auto name = "marlock-test-none-" + std::to_string (getpid());
    jack_status_t status {};
    auto* client = jack->clientOpen ("marlock-test", (jack_options_t) (JackNoStartServer | JackServerName), &status, name.c_str());
    ASSERT_EQ (client, nullptr) << "a server answered to " << name;
}

// A name no JACK server has, so no scan reaches a user's own server.
struct NoJackServer
{
    NoJackServer() { setenv ("JACK_DEFAULT_SERVER", ("marlock-test-none-" + std::to_string (getpid())).c_str(), 1); }
    ~NoJackServer() { unsetenv ("JACK_DEFAULT_SERVER"); }
};

std::unique_ptr<juce::XmlElement> setupOf (const juce::String& type)
{
    return juce::parseXML ("<DEVICESETUP deviceType=\"" + type + "\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>");
}
} // namespace

// Left alone the library prints a failed attempt on stderr; silenced it says nothing
// anywhere; sent to the log, every line goes there and none to stderr.
TEST (StandaloneJack, TheLibrarysMessagesAreDroppedOrLogged)
{
    if (testing_support::JackLibrary::get() == nullptr)
        GTEST_SKIP() << "libjack.so.0 cannot be loaded";
    const LibraryHandlers handlers;
    // PipeWire's libjack takes the handlers and drops them: there is nothing to check.
    if (! handlers.known())
        GTEST_SKIP() << "this libjack keeps no error and info handlers (jack_error_callback, jack_info_callback)";

    struct Case
    {
        const char* name;
        std::function<bool()> set;
        bool onStderr, logged;
    };
    const Case cases[] = {
        { "the library's own", [] { return useLibraryDefaults(); }, true, false },
        { "silenced", jackmessages::silence, false, false },
        { "to the log", jackmessages::toLog, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.set());
        CapturedLog log;
        const auto printed = stderrOf (reachForAServerNobodyRuns);

        EXPECT_EQ (printed.find ("jack server is not running") != std::string::npos, c.onStderr) << printed;
        if (! c.onStderr)
        {
            EXPECT_EQ (printed, "");
        }
        EXPECT_EQ (log.lines.contains ("JACK: jack server is not running or cannot be started"), c.logged)
            << log.lines.joinIntoString ("\n");
        for (const auto& line : log.lines)
            EXPECT_TRUE (line.startsWith ("JACK: ")) << line;
        if (! c.logged)
        {
            EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");
        }
    }
}

// The line for a start: only when the saved setup chose JACK and something else plays.
TEST (StandaloneJack, ASavedJackSetupThatFoundNoServerIsToldInOneLine)
{
    const LibraryHandlers handlers;
    jackmessages::silence();
    const NoJackServer none;

    for (const juce::String saved : { "ALSA", "JACK" })
    {
        SCOPED_TRACE ("saved " + saved);
        juce::AudioDeviceManager manager;
        const auto setup = setupOf (saved);
        manager.initialise (0, 2, setup.get(), true); // as the standalone host starts
        auto* device = manager.getCurrentAudioDevice();
        ASSERT_TRUE (device == nullptr || device->getTypeName() != "JACK");

        const auto note = StandaloneJack::fallbackNote (*setup, manager);
        if (saved != "JACK")
        {
            EXPECT_EQ (note, "");
            continue;
        }
        EXPECT_TRUE (note.startsWith ("Marlock: the JACK server cannot be reached; ")) << note;
        EXPECT_FALSE (note.containsChar ('\n')) << note;
        // What plays instead depends on the machine's sound cards (none, here, may be).
        const auto instead = device != nullptr ? "playing through " + device->getTypeName() + " (" + device->getName() + ") instead"
                                               : juce::String ("no other audio device opened");
        EXPECT_TRUE (note.endsWith (instead)) << note;
    }
}

TEST (StandaloneJack, NothingIsToldWhenTheSavedJackSetupPlays)
{
    testing_support::JackServer server;
    if (! server.running())
        GTEST_SKIP() << "no JACK server: " << server.problem();

    juce::AudioDeviceManager manager;
    const auto setup = setupOf ("JACK");
    EXPECT_EQ (manager.initialise (0, 2, setup.get(), true), "");
    ASSERT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (StandaloneJack::fallbackNote (*setup, manager), "");
}
