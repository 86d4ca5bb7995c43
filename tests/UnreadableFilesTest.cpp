#include "presets/DataFolder.h"
#include "presets/Settings.h"
#include "presets/StaleTemporaries.h"
#include "support/DataFolderFixture.h"
#include "support/Forked.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// A settings or favourites file that the reader rejects reads as empty; before the next
// change writes over it, the rejected file is kept beside it as "<name>.unreadable".
namespace
{
using testing_support::Forked;

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

juce::String overTheLimit (const juce::String& document)
{
    return "<!--" + juce::String::repeatedString ("x", 1048576) + "-->" + document;
}

juce::String cutOff (const juce::String& document) { return document.substring (0, document.length() / 2); }

const juce::String notXml = "favourites, one per line:\nfactory:A\nfactory:B\n";

struct SharedFile
{
    const char* name;
    juce::String goodDocument;
    std::function<void()> change;      // one change through the ordinary functions
    std::function<bool()> changeKept;  // the change reads back, and nothing else from before does
    juce::StringArray rejectedDocuments;
};

const juce::String favourites = "<FAVORITES><PRESET key=\"factory:A\"/><PRESET key=\"factory:B\"/></FAVORITES>";
const juce::String settings = "<MLX_SETTINGS skin=\"Rust\" uiScale=\"1.250\"/>";

juce::File fileOf (const SharedFile& shared) { return DataFolderTest::folder().getChildFile (shared.name); }
juce::File keptCopyOf (const SharedFile& shared) { return fileOf (shared).getSiblingFile (juce::String (shared.name) + ".unreadable"); }

const SharedFile sharedFiles[] {
    { "Favorites.xml", favourites, [] { mlx::setFavorite ("factory:Golden Ripple", true); },
      [] { return mlx::getFavorites() == juce::StringArray ("factory:Golden Ripple"); },
      { overTheLimit (favourites), cutOff (favourites), notXml } },
    { "Settings.xml", settings, [] { mlx::saveSettings ({ { "skin", "Moss" } }); },
      [] { return mlx::getSetting ("skin", {}) == "Moss" && mlx::getSetting ("uiScale", "none") == "none"; },
      { overTheLimit (settings), cutOff (settings), notXml, "<OTHER skin=\"Rust\"/>" } },
};
struct UnreadableFiles : DataFolderTest
{
    // Runs `body` for each shared file, each from an empty data folder.
    void eachSharedFile (const std::function<void (const SharedFile&, const juce::File& file, const juce::File& kept)>& body)
    {
        for (const auto& shared : sharedFiles)
        {
            SCOPED_TRACE (shared.name);
            body (shared, fileOf (shared), keptCopyOf (shared));
            clear();
        }
    }
};
} // namespace

TEST_F (UnreadableFiles, ARejectedFileIsKeptBeforeItIsWrittenOver)
{
    eachSharedFile ([] (const SharedFile& shared, const juce::File& file, const juce::File& kept) {
        for (const auto& rejected : shared.rejectedDocuments)
        {
            SCOPED_TRACE (rejected.substring (0, 40));
            writeText (file, rejected);
            shared.change();
            EXPECT_TRUE (shared.changeKept());
            EXPECT_TRUE (bytesOf (kept) == bytesOf (rejected));
            clear();
        }
    });
}

TEST_F (UnreadableFiles, OneCopyIsKeptAndOnlyOfARejectedFile)
{
    eachSharedFile ([] (const SharedFile& shared, const juce::File& file, const juce::File& kept) {
        // A readable file is simply rewritten; so is an empty one, which holds nothing.
        for (const auto& readable : { shared.goodDocument, juce::String() })
        {
            writeText (file, readable);
            shared.change();
            EXPECT_FALSE (kept.exists());
        }

        // A later rejected file replaces the copy of an earlier one.
        writeText (file, shared.rejectedDocuments[1]);
        shared.change();
        writeText (file, shared.rejectedDocuments[2]);
        shared.change();
        EXPECT_TRUE (bytesOf (kept) == bytesOf (shared.rejectedDocuments[2]));
        EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    });
}

// When no copy can be kept (here a folder holds the copy's name), the rejected file is
// not written over: the change is lost, the file is not, and the log says so.
TEST_F (UnreadableFiles, WithoutACopyTheRejectedFileStays)
{
    struct Lines : juce::Logger
    {
        juce::StringArray lines;
        void logMessage (const juce::String& line) override { lines.add (line); }
    } log;
    juce::Logger::setCurrentLogger (&log);
    eachSharedFile ([&log] (const SharedFile& shared, const juce::File& file, const juce::File& kept) {
        writeText (kept.getChildFile ("inside"), "x");
        writeText (file, shared.rejectedDocuments[1]);
        log.lines.clear();
        shared.change();
        EXPECT_TRUE (bytesOf (file) == bytesOf (shared.rejectedDocuments[1]));
        EXPECT_EQ (log.lines.size(), 1);
        EXPECT_TRUE (log.lines[0].contains (file.getFullPathName()) && log.lines[0].contains ("not saved")) << log.lines[0];
    });
    juce::Logger::setCurrentLogger (nullptr);
}

// The copy is kept even on a full disk (it takes no bytes); the write that then fails
// leaves the rejected file, and the next change keeps it once more without leftovers.
TEST_F (UnreadableFiles, ACopyKeptBeforeAFailedWriteIsKeptAgainCleanly)
{
    eachSharedFile ([] (const SharedFile& shared, const juce::File& file, const juce::File& kept) {
        writeText (file, shared.rejectedDocuments[0]);
        testing_support::Forked::run ([&shared] {
            testing_support::Forked::limitFileSize (0);
            shared.change();
            return 0;
        });
        EXPECT_TRUE (bytesOf (file) == bytesOf (shared.rejectedDocuments[0]));
        EXPECT_TRUE (bytesOf (kept) == bytesOf (shared.rejectedDocuments[0]));

        shared.change();
        EXPECT_TRUE (shared.changeKept());
        EXPECT_TRUE (bytesOf (kept) == bytesOf (shared.rejectedDocuments[0]));
        EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    });
}

// Another instance sweeps stale temporary files (a minute old) at any moment, and the
// rejected file being kept aside may be far older than that: a sweep just before each
// rename of a change must cost neither the change nor the kept file.
TEST_F (UnreadableFiles, ASweepAtTheWorstMomentLosesNothing)
{
    const BeforeEachRename sweep ([] { mlx::removeStaleTemporaryFiles (mlx::dataFolder()); });
    eachSharedFile ([] (const SharedFile& shared, const juce::File& file, const juce::File& kept) {
        writeText (file, notXml);
        ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
        shared.change();
        EXPECT_TRUE (shared.changeKept());
        EXPECT_TRUE (bytesOf (kept) == bytesOf (notXml));
        EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    });
}

// The same with a second instance that sweeps all the time beside a stream of stars,
// each replacing an old rejected file.
TEST_F (UnreadableFiles, NoStarIsLostBesideASweepingInstance)
{
    const auto stop = folder().getSiblingFile (folder().getFileName() + "-stop");
    Forked sweeper ([&stop] {
        while (! stop.exists())
            mlx::removeStaleTemporaryFiles (mlx::dataFolder());
        return 0;
    });
    sweeper.release();

    constexpr int stars = 1000;
    const auto file = folder().getChildFile ("Favorites.xml");
    int lost = 0;
    for (int i = 0; i < stars; ++i)
    {
        writeText (file, notXml);
        file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
        const auto key = "factory:" + juce::String (i);
        mlx::setFavorite (key, true);
        lost += mlx::getFavorites() == juce::StringArray (key) ? 0 : 1;
    }
    stop.create();
    EXPECT_EQ (sweeper.wait(), 0);
    stop.deleteFile();
    EXPECT_EQ (lost, 0) << "of " << stars << " stars";
}

// A rejected file of any size, even one of another user's that this user may not link
// to, is kept aside by a rename: no byte is copied, and a disk with room for the small
// new file but not for a copy still takes the change.
TEST_F (UnreadableFiles, AHugeFileOfAnotherUserIsKeptWithoutACopy)
{
    if (! Forked::canSwitchUsers())
        GTEST_SKIP() << "needs to run as two users (run as root)";
    constexpr uid_t us = 40001, them = 40002;
    constexpr off_t huge = off_t (300) << 20;

    struct Disk
    {
        const char* what;
        rlim_t room; // for any one file
    };
    for (const auto& disk : { Disk { "room enough", RLIM_INFINITY }, Disk { "room for small files only", 1 << 20 } })
    {
        SCOPED_TRACE (disk.what);
        const auto ours = folder().getChildFile ("ours");
        ASSERT_TRUE (ours.createDirectory());
        ASSERT_EQ (::chown (ours.getFullPathName().toRawUTF8(), us, us), 0);
        ASSERT_EQ (::chmod (ours.getFullPathName().toRawUTF8(), 0700), 0);

        // Sparse: it takes no room on the disk here, but a copy of it would.
        const auto file = ours.getChildFile ("Favorites.xml");
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE (fd, 0);
        EXPECT_EQ (::ftruncate (fd, huge), 0);
        EXPECT_EQ (::fchown (fd, them, them), 0);
        ::close (fd);
        struct stat before {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);

        const int saved = Forked::run ([&] {
            if (! Forked::becomeUser (us, us))
                return 9;
            if (disk.room != RLIM_INFINITY)
                Forked::limitFileSize (disk.room);
            mlx::setDataFolderForTests (ours);
            mlx::setFavorite ("factory:Golden Ripple", true);
            return mlx::getFavorites() == juce::StringArray ("factory:Golden Ripple") ? 0 : 1;
        });
        EXPECT_EQ (saved, 0) << "the star was not saved";

        struct stat kept {};
        ASSERT_EQ (::stat (ours.getChildFile ("Favorites.xml.unreadable").getFullPathName().toRawUTF8(), &kept), 0);
        EXPECT_TRUE (kept.st_dev == before.st_dev && kept.st_ino == before.st_ino)
            << "kept as a copy taking " << (long long) kept.st_blocks / 2048 << " MiB of the disk";
        EXPECT_EQ (kept.st_size, huge);
        clear();
    }
}
