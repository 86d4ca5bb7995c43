#include "engine/PluginProcessor.h"
#include "presets/DataFolder.h"
#include "presets/FileIo.h"
#include "presets/StaleTemporaries.h"
#include "support/DataFolderFixture.h"
#include "support/Forked.h"
#include "support/MessagePump.h"
#include "window/MainPanel.h"

#include <gtest/gtest.h>

// A save killed part-way leaves its hidden temporary file behind. Old ones of our own
// writer's naming are swept from the data folder and the presets below it; nothing else.
namespace
{
using StaleTemporaries = DataFolderTest;

const juce::RelativeTime old = juce::RelativeTime::minutes (2);
const juce::RelativeTime young = juce::RelativeTime::seconds (10);

juce::File inData (const juce::String& path) { return mlx::dataFolder().getChildFile (path); }

juce::File aged (const juce::File& file, juce::RelativeTime age)
{
    DataFolderTest::writeText (file, "cut sh");
    file.setLastModificationTime (juce::Time::getCurrentTime() - age);
    return file;
}

struct Leftover
{
    juce::File file;
    bool removed;
};

std::vector<Leftover> leftovers()
{
    return {
        { aged (mlx::temporaryFileFor (inData ("Favorites.xml")), old), true },
        { aged (mlx::temporaryFileFor (inData ("Settings.xml")), old), true },
        { aged (mlx::temporaryFileFor (inData ("Presets/Techno/Warm Stab.mlxpreset")), old), true },
        { aged (mlx::temporaryFileFor (inData ("Presets/Techno/Old/Deep.mlxpreset")), old), true },
        { aged (mlx::temporaryFileFor (inData ("Settings.xml")), young), false }, // a save going on now
        { aged (inData (".hidden.tmp"), old), false },
        { aged (inData (".Favorites.xml-zz.tmp"), old), false },
        { aged (inData ("Favorites.xml-1a2b.tmp"), old), false },
        { aged (inData (".Favorites.xml-1a2b.tmp.bak"), old), false },
        { aged (inData ("Favorites.xml"), old), false },
        { aged (inData ("Favorites.xml.unreadable"), old), false },
        { aged (inData ("Presets/Techno/Warm Stab.mlxpreset"), old), false },
    };
}

void expectSwept (const std::vector<Leftover>& files)
{
    for (const auto& f : files)
        EXPECT_EQ (! f.file.exists(), f.removed) << f.file.getFullPathName();
}
} // namespace

TEST_F (StaleTemporaries, OnlyOldTemporariesOfOurWriterAreRemoved)
{
    const auto files = leftovers();

    // A folder and a link of the writer's naming, and a linked folder, are left alone.
    const auto folderNamedLikeOne = mlx::temporaryFileFor (inData ("Presets"));
    writeText (folderNamedLikeOne.getChildFile ("inside"), "x");
    const auto elsewhere = juce::File::createTempFile ("elsewhere");
    const auto outside = aged (mlx::temporaryFileFor (elsewhere.getChildFile ("Favorites.xml")), old);
    const auto link = mlx::temporaryFileFor (inData ("Favorites.xml"));
    ASSERT_TRUE (outside.createSymbolicLink (link, true));
    ASSERT_TRUE (elsewhere.createSymbolicLink (inData ("Presets/Linked"), true));

    EXPECT_EQ (mlx::removeStaleTemporaryFiles (mlx::dataFolder()), 4);
    expectSwept (files);
    EXPECT_TRUE (folderNamedLikeOne.isDirectory());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (outside.existsAsFile());
    elsewhere.deleteRecursively();
}

// The window sweeps once it is open, not before its first picture.
TEST_F (StaleTemporaries, TheWindowSweepsSoonAfterItOpens)
{
    const auto files = leftovers();
    MarlockProcessor processor;
    MainPanel panel (processor);
    EXPECT_TRUE (files.front().file.exists()) << "swept while the window was being built";
    EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return ! files.front().file.exists(); }, 5000));
    expectSwept (files);
}

// A writer held up for longer than the sweep waits (stopped in a debugger, a stalled
// disk) still owns its temporary file: a sweep that takes every file it counts as old
// leaves that one, and takes the same kind of file once its writer has died.
TEST_F (StaleTemporaries, ALiveWritersFileIsNeverTaken)
{
    static int swept;
    swept = 0;
    const auto target = inData ("Notes.txt");
    {
        const BeforeEachRename sweep ([] {
            juce::Thread::sleep (1100); // older than a sweep of no minimum age takes
            swept += mlx::removeStaleTemporaryFiles (mlx::dataFolder(), juce::RelativeTime());
        });
        EXPECT_TRUE (mlx::writeFileWhole (target, "new"));
    }
    EXPECT_EQ (swept, 0);
    EXPECT_EQ (target.loadFileAsString(), "new");

    // A writer that dies just before its rename leaves its file to the sweep.
    EXPECT_EQ (testing_support::Forked::run ([&target] {
                   mlx::setBeforeRenameForTests ([] { ::_exit (0); });
                   return mlx::writeFileWhole (target, "cut short") ? 1 : 2;
               }),
               0);
    ASSERT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    ASSERT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
    juce::Thread::sleep (1100);
    EXPECT_EQ (mlx::removeStaleTemporaryFiles (mlx::dataFolder(), juce::RelativeTime()), 1);
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
    EXPECT_EQ (target.loadFileAsString(), "new");
}
