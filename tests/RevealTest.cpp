/*
 * Checks which desktop program is started, and with which arguments, when a file or folder is to
 * be shown, both through revealInFileManager and through the preset browser. Fake versions of
 * dbus-send and xdg-open exit with a chosen code, and the tests read back the arguments they
 * received. A file is offered to the file manager service through dbus-send first, and its folder
 * goes to xdg-open if that fails; a folder goes straight to xdg-open. The fakes must be in place
 * before anything is revealed.
 */
#include "engine/PluginProcessor.h"
#include "look/Look.h"
#include "presets/DataFolder.h"
#include "presets/Reveal.h"
#include "presets/UserPreset.h"
#include "support/FakePrograms.h"
#include "support/MessageBoxes.h"
#include "support/PresetBrowserProbe.h"
#include "window/PresetBrowser.h"

#include <gtest/gtest.h>

#include <memory>

// The desktop's Trash and file manager are reached through GLib on Linux only.
#if JUCE_LINUX || JUCE_BSD

namespace
{
// A fresh system (no presets folder yet) with the desktop's programs faked on PATH.
struct FakeDesktop : ::testing::Test
{
    // The random part of the name keeps test runs that happen at the same time out of each other's
    // folders.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("marlock-reveal-" + juce::Uuid().toString());
    juce::File presets = root.getChildFile ("Presets");
    // Initialised before SetUp replaces the folder, so it holds the one that TearDown must put
    // back.
    juce::File oldDataFolder = mlx::dataFolder();
    std::unique_ptr<testing_support::FakePrograms> programs;

    void SetUp() override
    {
        presets.createDirectory();
        programs = std::make_unique<testing_support::FakePrograms> (root);
        mlx::setDataFolderForTests (root.getChildFile ("data"));
    }

    void TearDown() override
    {
        // The data folder is switched back and the fakes are released before the root that holds
        // them is deleted.
        mlx::setDataFolderForTests (oldDataFolder);
        programs.reset();
        root.deleteRecursively();
    }

    void fake (const juce::String& program, int exitCode) { programs->fake (program, exitCode); }

    // 5000 ms is for a call that should come. Tests that expect none pass 300, since absence can
    // only be waited out.
    juce::StringArray argumentsOf (const juce::String& program, int waitMs = 5000)
    {
        return programs->argumentsOf (program, waitMs);
    }
};
} // namespace

TEST_F (FakeDesktop, AFileIsShownSelectedAndItsNameStaysData)
{
    fake ("dbus-send", 0);
    fake ("xdg-open", 0);
    // Each odd character has a purpose. dbus-send splits an array at commas, spaces and quotes
    // upset careless quoting, and a shell would run the text in $( ) and in backticks, leaving a
    // file behind.
    const auto file = presets.getChildFile ("Odd, \"quoted\" $(touch pwned) `touch pwned2`.mlxpreset");
    ASSERT_TRUE (file.replaceWithText ("<MLX_PRESET/>"));

    mlx::revealInFileManager (file);

    const auto args = argumentsOf ("dbus-send");
    ASSERT_FALSE (args.isEmpty());
    EXPECT_TRUE (args.contains ("--dest=org.freedesktop.FileManager1"));
    EXPECT_TRUE (args.contains ("org.freedesktop.FileManager1.ShowItems"));
    // dbus-send takes the arguments of a method after its name, so the list of items is the next
    // entry.
    const auto items = args[args.indexOf ("org.freedesktop.FileManager1.ShowItems") + 1];
    ASSERT_TRUE (items.startsWith ("array:string:file://"));
    EXPECT_FALSE (items.fromFirstOccurrenceOf ("array:string:", false, false).containsChar (',')); // one item
    // Undoing the escapes must give back the exact path, odd characters included.
    EXPECT_EQ (juce::URL::removeEscapeChars (items.fromFirstOccurrenceOf ("file://", false, false)), file.getFullPathName());

    EXPECT_TRUE (argumentsOf ("xdg-open", 300).isEmpty()); // the service answered
    // A shell that expanded the name would run touch in its working directory, so the files would
    // appear there.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
    EXPECT_FALSE (presets.getChildFile ("pwned").exists());
}

TEST_F (FakeDesktop, WithoutTheFileManagerServiceTheFolderOpens)
{
    // Exit code 1 plays the part of a desktop where no file manager service answers.
    fake ("dbus-send", 1);
    fake ("xdg-open", 0);
    const auto file = presets.getChildFile ("Techno/Warm Stab.mlxpreset");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("<MLX_PRESET/>"));

    mlx::revealInFileManager (file);
    // The folder is passed and not the preset, because xdg-open would open the file itself instead
    // of showing where it lies.
    EXPECT_EQ (argumentsOf ("xdg-open"), juce::StringArray (file.getParentDirectory().getFullPathName()));
}

TEST_F (FakeDesktop, AFolderOpensInTheFileManager)
{
    fake ("dbus-send", 0);
    fake ("xdg-open", 0);
    // The folder's name is itself a shell command and must arrive as one unchanged argument.
    const auto folder = presets.getChildFile ("$(touch pwned)");
    folder.createDirectory();

    mlx::revealInFileManager (folder);
    EXPECT_EQ (argumentsOf ("xdg-open"), juce::StringArray (folder.getFullPathName()));
    // The service would have answered here, as its fake exits with 0, yet a folder must not be
    // sent to it.
    EXPECT_TRUE (argumentsOf ("dbus-send", 300).isEmpty());
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
}
TEST_F (FakeDesktop, TheBrowserRevealsTheSelectedPresetOrThePresetsFolder)
{
    fake ("dbus-send", 0);
    fake ("xdg-open", 0);
    MarlockProcessor proc;
    PresetBrowser browser (proc);
    browser.setBounds (0, 0, 1280, 780);
    browser.refreshList();

    // A factory preset is selected: the presets folder is made and opened.
    browser.revealSelected();
    EXPECT_TRUE (mlx::presetsFolder().isDirectory());
    EXPECT_EQ (argumentsOf ("xdg-open"), juce::StringArray (mlx::presetsFolder().getFullPathName()));

    const auto file = mlx::writeUserPreset ("Warm Stab", "Techno", mlx::defaultValues(), mlx::defaultPattern());
    // The preset was written after the list was last filled, so the list is read again before its
    // row is looked up.
    browser.refreshList();
    PresetBrowserProbe::list (browser).selectRow (PresetBrowserProbe::rowOf (browser, "Warm Stab"));
    browser.revealSelected();
    const auto args = argumentsOf ("dbus-send");
    EXPECT_TRUE (args.contains ("array:string:" + juce::URL (file).toString (false)));
}

// SHOW IN FOLDER on a preset of the user's own: where no program on PATH could show it,
// a box says so, naming the file and why; where one could, it runs and nothing is said.
TEST_F (FakeDesktop, AUserPresetThatCannotBeShownIsTold)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs a display";
    MarlockProcessor proc;
    theme::Look look; // the box draws as in the app
    PresetBrowser browser (proc);
    browser.setLookAndFeel (&look);
    browser.setBounds (0, 0, 1280, 780);
    const auto file = mlx::writeUserPreset ("Warm Stab", "Techno", mlx::defaultValues(), mlx::defaultPattern());
    browser.refreshList();
    PresetBrowserProbe::list (browser).selectRow (PresetBrowserProbe::rowOf (browser, "Warm Stab"));

    struct Case
    {
        const char* what;
        juce::StringArray onPath; // the fakes PATH holds, and nothing else
        bool sessionBus;          // whether a session bus is named for dbus-send
        const char* runs;         // the program that shows the file, or none
    };
    // dbus-send is of use only with a session bus, while xdg-open needs no more than a place on
    // PATH. The third case therefore has a program but no way to show the file, and the fourth
    // works without a bus.
    const Case cases[] = {
        { "no file manager", {}, true, nullptr },
        { "the file manager service", { "dbus-send" }, true, "dbus-send" },
        { "dbus-send with no session bus to ask", { "dbus-send" }, false, nullptr },
        { "the desktop's opener alone", { "xdg-open" }, false, "xdg-open" },
    };
    // The loop changes the environment of the whole process, so the old values are kept for the
    // end of the test.
    const auto busBefore = juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {});
    // D-Bus clients can also find the session bus through this directory, so it must be unset for
    // the case without a bus to be a true one.
    const auto runtimeBefore = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    ::unsetenv ("XDG_RUNTIME_DIR");
    // PATH: the fakes, and the one system program they use to record their arguments.
    const auto bin = root.getChildFile ("bin"), tools = root.getChildFile ("tools");
    ASSERT_TRUE (tools.createDirectory());
    // A link to the single program is used because all of /bin on PATH could bring in a real
    // xdg-open or dbus-send.
    ASSERT_TRUE (juce::File ("/bin/mv").createSymbolicLink (tools.getChildFile ("mv"), true));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Fakes of the case before must go, or a program this case leaves out would still be
        // found.
        for (const auto& f : bin.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
        for (const auto& program : c.onPath)
            fake (program, 0);
        ::setenv ("PATH", (bin.getFullPathName() + ":" + tools.getFullPathName()).toRawUTF8(), 1);
        // Nothing needs to listen at this address. The fake answers in place of the bus, so only
        // the presence of the variable counts.
        if (c.sessionBus)
            ::setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere/bus", 1);
        else
            ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");

        browser.revealSelected();
        auto* box = testing_support::modalBox();
        if (c.runs == nullptr)
        {
            // Ends the test at once when there is no box, because the next lines use the pointer.
            ASSERT_NE (box, nullptr) << "nothing said";
            EXPECT_EQ (box->getName(), "Marlock presets");
            EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::WarningIcon);
            EXPECT_EQ (box->getDescription(), "Marlock presets. The preset \"Warm Stab\" cannot be shown in its folder.\n\n"
                                                  + file.getFullPathName() + ": the file manager could not be started");
            testing_support::savePicture (box->createComponentSnapshot (box->getLocalBounds()), "preset-not-shown.png");
        }
        else
        {
            EXPECT_FALSE (argumentsOf (c.runs).isEmpty()) << "not shown";
            EXPECT_EQ (box, nullptr) << "a box while the file was shown";
        }
        // A box left open would be taken for the answer to the next case.
        testing_support::closeBoxes();
        // Recorded calls are dropped too, so a run of xdg-open or dbus-send is credited only to
        // the case that caused it.
        for (const auto* program : { "dbus-send", "xdg-open" })
            programs->forget (program);
    }
    // An empty text means the variable was not set before, so it is removed and not set to an
    // empty value.
    for (const auto& [name, value] : { std::pair { "DBUS_SESSION_BUS_ADDRESS", busBefore }, std::pair { "XDG_RUNTIME_DIR", runtimeBefore } })
        if (value.isEmpty())
            ::unsetenv (name);
        else
            ::setenv (name, value.toRawUTF8(), 1);
    // Detaches the look before it and the browser are destroyed, as JUCE expects of components
    // that were given one.
    browser.setLookAndFeel (nullptr);
}
#endif
