#include "engine/PluginProcessor.h"
#include "presets/DataFolder.h"
#include "presets/Reveal.h"
#include "presets/UserPreset.h"
#include "support/MessagePump.h"
#include "support/PresetBrowserProbe.h"
#include "window/PresetBrowser.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The desktop's Trash and file manager are reached through GLib on Linux only.
#if JUCE_LINUX || JUCE_BSD

namespace
{
// Stand-ins for the desktop's programs, first on PATH while a test runs: each writes
// the arguments it got, one a line, into a file named after it.
struct FakeDesktop : ::testing::Test
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("marlock-reveal-" + juce::Uuid().toString());
    juce::File bin = root.getChildFile ("bin");
    juce::File presets = root.getChildFile ("Presets");
    juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    juce::File oldDataFolder = mlx::dataFolder();

    void SetUp() override
    {
        bin.createDirectory();
        presets.createDirectory();
        ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        mlx::setDataFolderForTests (root.getChildFile ("data")); // a fresh system: no presets folder yet
    }

    void TearDown() override
    {
        mlx::setDataFolderForTests (oldDataFolder);
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    void fake (const juce::String& program, int exitCode)
    {
        const auto record = root.getChildFile (program + ".args").getFullPathName();
        const auto script = bin.getChildFile (program);
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part' && mv '" + record + ".part' '"
                                + record + "'\nexit " + juce::String (exitCode) + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);
    }

    // The arguments `program` was started with, once it has run; empty when it did not.
    juce::StringArray argumentsOf (const juce::String& program, int waitMs = 5000)
    {
        const auto record = root.getChildFile (program + ".args");
        testing_support::pumpMessagesUntil ([&] { return record.existsAsFile(); }, waitMs);
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString().trimEnd());
        return record.existsAsFile() ? lines : juce::StringArray();
    }
};
} // namespace

TEST_F (FakeDesktop, AFileIsShownSelectedAndItsNameStaysData)
{
    fake ("dbus-send", 0);
    fake ("xdg-open", 0);
    const auto file = presets.getChildFile ("Odd, \"quoted\" $(touch pwned) `touch pwned2`.mlxpreset");
    ASSERT_TRUE (file.replaceWithText ("<MLX_PRESET/>"));

    mlx::revealInFileManager (file);

    const auto args = argumentsOf ("dbus-send");
    ASSERT_FALSE (args.isEmpty());
    EXPECT_TRUE (args.contains ("--dest=org.freedesktop.FileManager1"));
    EXPECT_TRUE (args.contains ("org.freedesktop.FileManager1.ShowItems"));
    const auto items = args[args.indexOf ("org.freedesktop.FileManager1.ShowItems") + 1];
    ASSERT_TRUE (items.startsWith ("array:string:file://"));
    EXPECT_FALSE (items.fromFirstOccurrenceOf ("array:string:", false, false).containsChar (',')); // one item
    EXPECT_EQ (juce::URL::removeEscapeChars (items.fromFirstOccurrenceOf ("file://", false, false)), file.getFullPathName());

    EXPECT_TRUE (argumentsOf ("xdg-open", 300).isEmpty()); // the service answered
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
    EXPECT_FALSE (presets.getChildFile ("pwned").exists());
}

TEST_F (FakeDesktop, WithoutTheFileManagerServiceTheFolderOpens)
{
    fake ("dbus-send", 1);
    fake ("xdg-open", 0);
    const auto file = presets.getChildFile ("Techno/Warm Stab.mlxpreset");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("<MLX_PRESET/>"));

    mlx::revealInFileManager (file);
    EXPECT_EQ (argumentsOf ("xdg-open"), juce::StringArray (file.getParentDirectory().getFullPathName()));
}

TEST_F (FakeDesktop, AFolderOpensInTheFileManager)
{
    fake ("dbus-send", 0);
    fake ("xdg-open", 0);
    const auto folder = presets.getChildFile ("$(touch pwned)");
    folder.createDirectory();

    mlx::revealInFileManager (folder);
    EXPECT_EQ (argumentsOf ("xdg-open"), juce::StringArray (folder.getFullPathName()));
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
    browser.refreshList();
    PresetBrowserProbe::list (browser).selectRow (PresetBrowserProbe::rowOf (browser, "Warm Stab"));
    browser.revealSelected();
    const auto args = argumentsOf ("dbus-send");
    EXPECT_TRUE (args.contains ("array:string:" + juce::URL (file).toString (false)));
}
#endif
