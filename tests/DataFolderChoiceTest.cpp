#include "presets/DataFolder.h"
#include "support/DataFolderFixture.h"
#include "support/Forked.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// Which folder the app keeps its files in: the preferred (XDG) folder when it can be
// made, belongs to this user alone and takes a write; otherwise the folder under the
// home the user database names; never one that other users can write.
namespace
{
using testing_support::Forked;
using DataFolderChoice = DataFolderTest;

juce::File preferred() { return DataFolderTest::folder().getChildFile ("xdg/Tarnwick/Marlock"); }
juce::File fallback() { return DataFolderTest::folder().getChildFile ("home/.local/share/Tarnwick/Marlock"); }

void setMode (const juce::File& f, mode_t mode) { ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), mode), 0); }

bool setOwner (const juce::File& f, uid_t uid, gid_t gid) { return ::chown (f.getFullPathName().toRawUTF8(), uid, gid) == 0; }

// A group other than the user's own that the folder can be given to, or -1.
gid_t someOtherGroup()
{
    for (const char* name : { "users", "nogroup", "daemon", "adm" })
        if (const auto* g = ::getgrnam (name); g != nullptr && g->gr_gid != ::getgid())
            return g->gr_gid;
    return (gid_t) -1;
}
} // namespace

TEST_F (DataFolderChoice, AWritablePreferredFolderIsMadeAndUsed)
{
    EXPECT_EQ (mlx::chooseDataFolder (preferred(), fallback()), preferred());
    EXPECT_TRUE (preferred().isDirectory());
    EXPECT_EQ (preferred().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << "the probe stays";
    EXPECT_FALSE (fallback().exists());

    // Made for this user alone, as the freedesktop.org base directories ask.
    struct stat st {};
    ASSERT_EQ (::stat (preferred().getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);
    EXPECT_TRUE (mlx::onlyThisUserCanWrite (preferred()));
}

TEST_F (DataFolderChoice, APreferredFolderThatCannotBeUsedFallsBack)
{
    // Cannot be made: a file holds the name of a folder on its way.
    writeText (folder().getChildFile ("xdg/Tarnwick"), "a file");
    EXPECT_EQ (mlx::chooseDataFolder (preferred(), fallback()), fallback());
    clear();

    // Other users can write into it, with or without the sticky bit.
    for (const mode_t mode : { 0777u, 0703u, 01777u })
    {
        ASSERT_TRUE (preferred().createDirectory());
        setMode (preferred(), mode);
        EXPECT_FALSE (mlx::onlyThisUserCanWrite (preferred())) << std::oct << mode;
        EXPECT_EQ (mlx::chooseDataFolder (preferred(), fallback()), fallback()) << std::oct << mode;
        clear();
    }

    // A write there fails (here the disk is full).
    const int chosePreferred = Forked::run ([] {
        Forked::limitFileSize (0);
        return mlx::chooseDataFolder (preferred(), fallback()) == preferred() ? 1 : 0;
    });
    EXPECT_EQ (chosePreferred, 0);
    EXPECT_EQ (preferred().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    clear();

    // No preferred folder at all.
    EXPECT_EQ (mlx::chooseDataFolder ({}, fallback()), fallback());
}

TEST_F (DataFolderChoice, FoldersOfOtherUsersAndSharedGroupsAreRefused)
{
    ASSERT_TRUE (preferred().createDirectory());
    setMode (preferred(), 0775);

    if (const auto group = someOtherGroup(); group != (gid_t) -1 && setOwner (preferred(), ::getuid(), group))
    {
        EXPECT_FALSE (mlx::onlyThisUserCanWrite (preferred()));
        EXPECT_EQ (mlx::chooseDataFolder (preferred(), fallback()), fallback());
        setMode (preferred(), 0755);
        EXPECT_TRUE (mlx::onlyThisUserCanWrite (preferred())) << "a group that cannot write does no harm";
    }
    if (::getuid() == 0 && setOwner (preferred(), 65534, 65534)) // only the superuser can give a folder away
    {
        EXPECT_FALSE (mlx::onlyThisUserCanWrite (preferred()));
        EXPECT_EQ (mlx::chooseDataFolder (preferred(), fallback()), fallback());
    }
}

TEST_F (DataFolderChoice, TheFallbackIsNeverAFolderOthersCanWrite)
{
    // It need not exist yet: the first save makes it.
    writeText (folder().getChildFile ("xdg/Tarnwick"), "a file");
    EXPECT_EQ (mlx::chooseDataFolder (preferred(), fallback()), fallback());

    ASSERT_TRUE (fallback().createDirectory());
    setMode (fallback(), 0777);
    EXPECT_EQ (mlx::chooseDataFolder (preferred(), fallback()), juce::File());
    EXPECT_EQ (mlx::chooseDataFolder ({}, {}), juce::File());

    // Without an absolute home there is no folder at all, never a shared one.
    EXPECT_EQ (mlx::chooseDataFolder (mlx::resolveDataFolder ({}, {}, {}), mlx::resolveDataFolder ({}, "relative", {})),
               juce::File());
}

TEST_F (DataFolderChoice, TheSameFolderTwiceIsUsedWithoutAProbe)
{
    const auto sameIgnoringCase = juce::File (fallback().getFullPathName().toLowerCase() == fallback().getFullPathName()
                                                  ? fallback().getFullPathName().toUpperCase()
                                                  : fallback().getFullPathName().toLowerCase());
    EXPECT_EQ (mlx::chooseDataFolder (sameIgnoringCase, fallback()), fallback());
    EXPECT_FALSE (sameIgnoringCase.exists());
    EXPECT_FALSE (fallback().exists());
}
