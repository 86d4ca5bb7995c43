#include "engine/PluginProcessor.h"
#include "presets/DataFolder.h"
#include "presets/Reveal.h"
#include "presets/Trash.h"
#include "presets/WebBrowser.h"
#include "support/ChildProcesses.h"
#include "support/FakePrograms.h"
#include "support/MainPanelProbe.h"
#include "support/MessagePump.h"
#include "support/OpenEditor.h"
#include "support/Paint.h"
#include "support/TrashSandbox.h"
#include "window/GearMenu.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Programs started for the desktop (web browser, file manager, the Trash's helpers)
// are never left behind as zombies, and no process-wide signal handling is changed
// to get there.
#if JUCE_LINUX || JUCE_BSD

namespace
{
using testing_support::childrenOf;

std::vector<testing_support::ChildProcess> childrenOfThisProcess()
{
    return childrenOf ((int) ::getpid());
}

juce::StringArray zombies()
{
    return testing_support::zombieChildrenOf ((int) ::getpid());
}

// The zombies in `now` that were not in `before`.
juce::String newZombies (const juce::StringArray& before, const juce::StringArray& now)
{
    juce::StringArray added;
    for (const auto& z : now)
        if (! before.contains (z))
            added.add (z);
    return added.joinIntoString (", ");
}

class HelperProcesses : public testing_support::TrashTest
{
protected:
    void SetUp() override
    {
        TrashTest::SetUp();
        programs = std::make_unique<testing_support::FakePrograms> (sandbox().dataFolder().getChildFile ("desktop"));
        // Everything a desktop could run for us: each just records its arguments.
        for (const auto* program : { "xdg-open", "dbus-send", "x-www-browser", "firefox", "gio", "dbus-launch" })
            programs->fake (program, 0);
        oldDesktop = juce::SystemStats::getEnvironmentVariable ("XDG_CURRENT_DESKTOP", {});
        ::setenv ("XDG_CURRENT_DESKTOP", "GNOME", 1);
    }

    void TearDown() override
    {
        if (oldDesktop.isEmpty())
            ::unsetenv ("XDG_CURRENT_DESKTOP");
        else
            ::setenv ("XDG_CURRENT_DESKTOP", oldDesktop.toRawUTF8(), 1);
        programs.reset();
        TrashTest::TearDown();
    }

    std::unique_ptr<testing_support::FakePrograms> programs;
    juce::String oldDesktop;
};
} // namespace

TEST_F (HelperProcesses, EveryProgramStartedIsReaped)
{
    MarlockProcessor processor;
    MainPanel panel (processor); // with the desktop calls the app itself uses
    const auto preset = writeText (mlx::presetsFolder().getChildFile ("Techno/Warm Stab.mlxpreset"), "<MLX_PRESET/>");
    const auto doomed = writeText (mlx::presetsFolder().getChildFile ("Techno/Old Stab.mlxpreset"), "<MLX_PRESET/>");

    struct Case
    {
        const char* what;
        std::function<void()> launch;
        const char* program; // the fake that shows the launch happened, or none
    };
    const Case cases[] = {
        { "the maker's site in the web browser", [&] { MainPanelProbe::choose (panel, gear::makerSite); }, "xdg-open" },
        { "the presets folder in the file manager", [&] { MainPanelProbe::choose (panel, gear::presetsFolder); }, "xdg-open" },
        { "a preset shown selected in the file manager", [&] { mlx::revealInFileManager (preset); }, "dbus-send" },
        { "a preset moved to the Trash", [&] { EXPECT_TRUE (mlx::moveToTrash (doomed)); }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.program != nullptr)
            programs->forget (c.program);
        const auto before = zombies();
        c.launch();
        if (c.program != nullptr)
        {
            EXPECT_FALSE (programs->argumentsOf (c.program).isEmpty()) << "the helper did not run";
        }
        // Time for every helper to end and, where we are its parent, to be reaped. A settings
        // query that the framework gave up on may end meanwhile: the settings reaper takes
        // it at its next looks, a second or two later (later on a busy machine).
        testing_support::pumpMessagesFor (600);
        testing_support::pumpMessagesUntil ([&] { return newZombies (before, zombies()).isEmpty(); }, 10000);
        EXPECT_EQ (newZombies (before, zombies()), "");
    }

    struct sigaction child {};
    ::sigaction (SIGCHLD, nullptr, &child);
    EXPECT_EQ (child.sa_handler, SIG_DFL) << "no process-wide handler may reap for us";
    EXPECT_EQ (child.sa_flags & SA_NOCLDWAIT, 0);
}
TEST_F (HelperProcesses, AWebAddressReachesTheBrowserAsOneArgument)
{
    const auto pwned = juce::File::getCurrentWorkingDirectory().getChildFile ("pwned");
    pwned.deleteFile();
    const juce::URL url ("https://tarnwick.com/dl/$(touch pwned)`touch pwned`;touch pwned&&touch pwned|touch pwned.dmg");
    const auto address = url.toString (true);
    ASSERT_TRUE (address.contains ("$(touch pwned)"));

    const auto commands = mlx::webBrowserCommands (url);
    ASSERT_FALSE (commands.isEmpty());
    EXPECT_EQ (commands[0].joinIntoString ("|"), "xdg-open|" + address); // the desktop's choice first
    for (const auto& command : commands)
        EXPECT_EQ (command.size(), 2) << command.joinIntoString (" ");

    mlx::openInWebBrowser (url);
    EXPECT_EQ (programs->argumentsOf ("xdg-open").joinIntoString ("|"), address);
    EXPECT_FALSE (pwned.exists());
}
// When its Desktop starts, the framework asks /usr/bin/gsettings for the desktop's
// theme, waits 200 ms and drops the process unreaped if the answer is slower. Here
// gsettings waits on a schema file that is a FIFO until the test lets go of it.
namespace
{
class HeldSettingsQuery
{
public:
    HeldSettingsQuery() : made (schemas.createDirectory() && ::mkfifo (fifo().toRawUTF8(), 0600) == 0) {}

    // Starts the framework's Desktop with gsettings held; false (and pid 0) when the
    // Desktop was running already and so asked nothing.
    bool start()
    {
        const auto oldSchemas = juce::SystemStats::getEnvironmentVariable ("GSETTINGS_SCHEMA_DIR", {});
        ::setenv ("GSETTINGS_SCHEMA_DIR", schemas.getFullPathName().toRawUTF8(), 1);

        juce::Desktop::getInstance(); // first use in this test's own process
        for (const auto& child : childrenOfThisProcess())
            if (child.name == "gsettings")
                query = child.pid;

        if (oldSchemas.isEmpty())
            ::unsetenv ("GSETTINGS_SCHEMA_DIR");
        else
            ::setenv ("GSETTINGS_SCHEMA_DIR", oldSchemas.toRawUTF8(), 1);
        return query != 0;
    }

    ~HeldSettingsQuery() { schemas.deleteRecursively(); }

    // Lets gsettings read its (empty) schema file and end. A busy machine may not have let
    // it reach the file yet: opening the other end fails until it has.
    bool release()
    {
        int fd = -1;
        testing_support::pumpMessagesUntil ([&] { return (fd = ::open (fifo().toRawUTF8(), O_WRONLY | O_NONBLOCK)) >= 0; },
                                            8000);
        if (fd < 0)
            return false;
        ::close (fd);
        return true;
    }

    // As /proc shows it; '-' once it is gone.
    char state() const
    {
        for (const auto& child : childrenOfThisProcess())
            if (child.pid == query)
                return child.state;
        return '-';
    }

    // It ends, and then is reaped while the message loop runs.
    void expectEndedAndReaped() const
    {
        EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return state() == 'Z' || state() == '-'; }, 8000))
            << "gsettings " << query << " did not end";
        EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return state() == '-'; }, 8000))
            << "gsettings " << query << " is left in state " << state();
    }

private:
    juce::String fifo() const { return schemas.getChildFile ("gschemas.compiled").getFullPathName(); }

    const juce::File schemas = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("marlock-schemas-" + juce::Uuid().toString());

public:
    const bool made; // the schema folder with its FIFO
    int query = 0;
};
} // namespace

TEST (FrameworkSettingsQuery, AnAnswerTooLateForTheFrameworkIsReaped)
{
    if (! testing_support::haveDisplay() || ! juce::File ("/usr/bin/gsettings").existsAsFile())
        GTEST_SKIP() << "needs a display and gsettings";
    HeldSettingsQuery held;
    ASSERT_TRUE (held.made);
    if (! held.start())
        GTEST_SKIP() << "the framework asked nothing: its Desktop was already running";

    MarlockProcessor processor;
    testing_support::OpenEditor editor (processor);

    // The query ends now, long after the framework stopped waiting for it.
    ASSERT_TRUE (held.release()) << "gsettings never opened its schema file";
    held.expectEndedAndReaped();
}

// A busy machine may hold the answer back for any time, even past the window's life.
TEST (FrameworkSettingsQuery, AnAnswerAnyTimeLaterIsReapedEvenAfterTheWindowClosed)
{
    if (! testing_support::haveDisplay() || ! juce::File ("/usr/bin/gsettings").existsAsFile())
        GTEST_SKIP() << "needs a display and gsettings";
    HeldSettingsQuery held;
    ASSERT_TRUE (held.made);
    if (! held.start())
        GTEST_SKIP() << "the framework asked nothing: its Desktop was already running";

    {
        MarlockProcessor processor;
        testing_support::OpenEditor editor (processor);
        testing_support::pumpMessagesFor (2000);
    }
    testing_support::pumpMessagesFor (14000);
    ASSERT_TRUE (held.state() != 'Z' && held.state() != '-') << "gsettings ended before it was let go";

    ASSERT_TRUE (held.release()) << "gsettings never opened its schema file";
    held.expectEndedAndReaped();
}
#endif
