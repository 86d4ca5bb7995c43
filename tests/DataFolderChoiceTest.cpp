#include "presets/DataFolder.h"
#include "presets/Settings.h"
#include "support/AccessLists.h"
#include "support/DataFolderFixture.h"
#include "support/Forked.h"
#include "support/RealAccounts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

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

// Two users (each with a group of the same id) for the tests that give folders away or
// run as two users; neither needs an entry in the user database.
constexpr uid_t us = 40001, them = 40002;

using testing_support::setAccessList;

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
    // Only the superuser can give a folder to another user, or to a group it is not in.
    if (::geteuid() != 0)
        GTEST_SKIP() << "gives folders to other users and groups: run as root";
    const auto group = someOtherGroup();
    ASSERT_NE (group, (gid_t) -1) << "no group named users, nogroup, daemon or adm here";
    ASSERT_TRUE (preferred().createDirectory());
    setMode (preferred(), 0775);

    ASSERT_TRUE (setOwner (preferred(), ::getuid(), group));
    EXPECT_FALSE (mlx::onlyThisUserCanWrite (preferred()));
    EXPECT_EQ (mlx::chooseDataFolder (preferred(), fallback()), fallback());
    setMode (preferred(), 0755);
    EXPECT_TRUE (mlx::onlyThisUserCanWrite (preferred())) << "a group that cannot write does no harm";

    ASSERT_TRUE (setOwner (preferred(), 65534, 65534));
    EXPECT_FALSE (mlx::onlyThisUserCanWrite (preferred()));
    EXPECT_EQ (mlx::chooseDataFolder (preferred(), fallback()), fallback());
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

    // Nor one still to be made in a folder where anyone may make it first (as /tmp).
    const auto sticky = folder().getChildFile ("tmp");
    ASSERT_TRUE (sticky.createDirectory());
    setMode (sticky, 01777);
    EXPECT_EQ (mlx::chooseDataFolder ({}, sticky.getChildFile ("home/.local/share/Tarnwick/Marlock")), juce::File());

    // Without an absolute home there is no folder at all, never a shared one.
    EXPECT_EQ (mlx::chooseDataFolder (mlx::resolveDataFolder ({}, {}, {}), mlx::resolveDataFolder ({}, "relative", {})),
               juce::File());
}

// The preferred and the fallback folder are one when their paths are one, compared as
// the file system compares names: exactly. A path that differs only in letter case
// names a folder of its own, which is judged, made and probed as any other.
TEST_F (DataFolderChoice, TheSameFolderTwiceIsUsedWithoutAProbe)
{
    EXPECT_EQ (mlx::chooseDataFolder (fallback(), fallback()), fallback());
    EXPECT_FALSE (fallback().exists()) << "made or probed, as if it were another folder";

    const auto otherCase = folder().getChildFile ("home/.LOCAL/share/Tarnwick/Marlock");
    EXPECT_EQ (mlx::chooseDataFolder (otherCase, fallback()).getFullPathName(), otherCase.getFullPathName())
        << "a folder whose name differs in case was taken for the fallback";
    EXPECT_TRUE (otherCase.isDirectory());
    EXPECT_FALSE (fallback().exists());
}

// Another user who can write into any folder above the data folder can move it away and
// put one of their own in its place; a folder whose access list lets another user write
// is shared too, whatever its mode bits show. Only a sticky folder (as /tmp) may be
// shared, and only directly above a folder of this user's own.
TEST_F (DataFolderChoice, EveryFolderAboveIsCheckedUpToTheRoot)
{
    // An access list: another user or group may write, or only read; another user may
    // write but the mask takes it away; or the owning group is another's, and the list's
    // mask lets anyone it names write (so the mode's group bits show write), while the
    // group itself may write or only read.
    enum Access { plain, otherUserWrites, otherGroupWrites, otherUserReads, writeMaskedOff, groupOfOthers };
    struct Folder
    {
        const char* path;
        mode_t mode;
        bool theirs = false;          // owned by another user
        Access access = plain;        // an access list on it
        const char* linkTo = nullptr; // a symbolic link to this (relative) path instead
    };
    struct Case
    {
        const char* what;
        std::vector<Folder> folders;
        const char* data;
        bool usable;
    };
    const Case cases[] = {
        { "our own folders all the way", { { "a", 0755 }, { "a/b", 0700 }, { "a/b/data", 0700 } }, "a/b/data", true },
        { "a folder above that everyone can write", { { "a", 0777 }, { "a/data", 0700 } }, "a/data", false },
        { "a folder above that another user owns", { { "a", 0755, true }, { "a/data", 0700 } }, "a/data", false },
        { "a sticky shared folder directly above our own", { { "a", 01777 }, { "a/data", 0700 } }, "a/data", true },
        { "a sticky shared folder above another user's folder",
          { { "a", 01777 }, { "a/b", 0755, true }, { "a/b/data", 0700 } }, "a/b/data", false },
        { "a sticky shared folder that another user owns", { { "a", 01777, true }, { "a/data", 0700 } }, "a/data", false },
        { "a folder above that another user may write through its access list",
          { { "a", 0755, false, otherUserWrites }, { "a/data", 0700 } }, "a/data", false },
        { "a folder above that another group may write through its access list",
          { { "a", 0755, false, otherGroupWrites }, { "a/data", 0700 } }, "a/data", false },
        { "the data folder writable by another user through its access list",
          { { "data", 0700, false, otherUserWrites } }, "data", false },
        { "an access list that lets another user only read", { { "data", 0700, false, otherUserReads } }, "data", true },
        { "an access list whose mask takes another user's write away",
          { { "data", 0700, false, writeMaskedOff } }, "data", true },
        { "an access list that lets another's owning group write", { { "data", 0770, false, groupOfOthers } }, "data", false },
        { "an access list that lets another's owning group only read", { { "data", 0750, false, groupOfOthers } }, "data", true },
        { "a link in our folder to a folder of ours",
          { { "real", 0700 }, { "real/data", 0700 }, { "own", 0700 }, { "own/link", 0, false, plain, "../real" } }, "own/link/data", true },
        { "a link in our folder into a folder everyone can write",
          { { "shared", 0777 }, { "shared/data", 0700 }, { "own", 0700 }, { "own/link", 0, false, plain, "../shared" } },
          "own/link/data", false },
        { "a link that lies in a folder everyone can write",
          { { "real", 0700 }, { "real/data", 0700 }, { "shared", 0777 }, { "shared/link", 0, false, plain, "../real" } },
          "shared/link/data", false },
    };

    juce::StringArray notChecked;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clear();
        const auto base = folder().getChildFile ("chain");
        ASSERT_TRUE (base.createDirectory());
        bool built = true;
        for (const auto& f : c.folders)
        {
            const auto file = base.getChildFile (f.path);
            if (f.linkTo != nullptr)
            {
                ASSERT_EQ (::symlink (f.linkTo, file.getFullPathName().toRawUTF8()), 0);
                continue;
            }
            ASSERT_TRUE (file.createDirectory());
            setMode (file, f.mode);
            if ((f.theirs && ! setOwner (file, them, them)) || (f.access == groupOfOthers && ! setOwner (file, (uid_t) -1, them)))
                built = false; // only the superuser can give a folder away
            if (f.access != plain)
            {
                const bool group = f.access == otherGroupWrites;
                const uint16_t named = f.access == otherUserReads || f.access == groupOfOthers ? 5 : 7;
                built = built && setAccessList (file, group ? 0x08 : 0x02, them, named, f.access == writeMaskedOff ? 5 : 7);
            }
        }
        if (! built)
        {
            notChecked.add (c.what);
            continue;
        }

        const auto data = base.getChildFile (c.data);
        const auto fallback = folder().getChildFile ("home/.local/share/Tarnwick/Marlock");
        EXPECT_EQ (mlx::onlyThisUserCanWrite (data), c.usable);
        EXPECT_EQ (mlx::chooseDataFolder (data, fallback).getFullPathName(), (c.usable ? data : fallback).getFullPathName());
    }
    if (! notChecked.isEmpty())
        GTEST_SKIP() << "not run as root, or no access lists here; not checked: " << notChecked.joinIntoString ("; ");
}

// The whole road, as two users: ours (XDG_DATA_HOME) lies in a folder of theirs, in a
// folder that everyone can write. Once the choice is made they swap our folder for one
// of their own; the next save must not land in it.
TEST_F (DataFolderChoice, AFolderAnotherUserCanSwapIsNotUsed)
{
    if (! Forked::canSwitchUsers())
        GTEST_SKIP() << "needs to run as two users (run as root)";

    const auto shared = folder().getChildFile ("shared");
    const auto theirs = shared.getChildFile ("theirs");
    const auto ours = theirs.getChildFile ("xdg/Tarnwick/Marlock");
    const auto home = folder().getChildFile ("home");
    const auto fallback = home.getChildFile (".local/share/Tarnwick/Marlock");
    ASSERT_TRUE (ours.createDirectory());
    ASSERT_TRUE (home.createDirectory());
    setMode (shared, 01777);
    setMode (theirs, 0755);
    ASSERT_TRUE (setOwner (theirs, them, them));
    for (auto f = ours; f != theirs; f = f.getParentDirectory())
    {
        setMode (f, 0700);
        ASSERT_TRUE (setOwner (f, us, us));
    }
    setMode (home, 0700);
    ASSERT_TRUE (setOwner (home, us, us));

    // 1: ours, 2: the fallback, 0: none.
    const int chosen = Forked::run ([&] {
        if (! Forked::becomeUser (us, us))
            return 9;
        const auto choice = mlx::chooseDataFolder (ours, fallback);
        return choice == ours ? 1 : choice == fallback ? 2 : 0;
    });
    EXPECT_EQ (chosen, 2) << "1: the folder inside the other user's folder was chosen";

    const int swapped = Forked::run ([&] {
        if (! Forked::becomeUser (them, them))
            return 9;
        const auto theirOwn = theirs.getChildFile ("xdg");
        if (! theirOwn.moveFileTo (theirs.getChildFile ("moved")) || ! ours.createDirectory())
            return 1;
        for (auto f = ours; f != theirs; f = f.getParentDirectory())
            ::chmod (f.getFullPathName().toRawUTF8(), 0777);
        return 0;
    });
    ASSERT_EQ (swapped, 0);

    EXPECT_EQ (Forked::run ([&] {
                   if (! Forked::becomeUser (us, us))
                       return 9;
                   mlx::setDataFolderForTests (chosen == 1 ? ours : fallback);
                   mlx::saveSettings ({ { "skin", "Moss" } });
                   return 0;
               }),
               0);
    EXPECT_FALSE (ours.getChildFile ("Settings.xml").exists()) << "our settings went into the other user's folder";
    EXPECT_TRUE (fallback.getChildFile ("Settings.xml").existsAsFile());
}

// The rules that judge a folder in the home folder from the home down, and let a user's
// own group be shared with no one: with a user database of the test's own (in a mount
// namespace of a child process), as the app would see it.
namespace
{
std::string userLine (const char* name, uid_t uid, gid_t gid, const juce::File& home)
{
    return std::string (name) + ":x:" + std::to_string (uid) + ":" + std::to_string (gid) + "::"
           + home.getFullPathName().toStdString() + ":/bin/sh\n";
}

// Alice's home folder, hers alone (user `us`); empty when it could not be made so.
juce::File aliceHome()
{
    const auto home = DataFolderTest::folder().getChildFile ("home/alice");
    const bool made = home.createDirectory() && ::chmod (home.getFullPathName().toRawUTF8(), 0700) == 0 && setOwner (home, us, us);
    return made ? home : juce::File();
}

// What a child reports; the ones above `differs` mean it could not run.
enum Outcome
{
    same = 0,
    differs = 1,
    noMountNamespace = 7,
    noUserNamespace = 8,
    cannotSwitch = 9
};

std::string outcomeText (int outcome)
{
    switch (outcome)
    {
        case same: return "as expected";
        case differs: return "not as expected";
        case noMountNamespace: return "no mount namespace";
        case noUserNamespace: return "no user namespace";
        case cannotSwitch: return "could not switch users";
        default: return "ended with " + std::to_string (outcome);
    }
}

// The data folder the app resolves at its start, in a child of `user` (root when 0),
// with XDG_DATA_HOME set where one is given.
int startAs (uid_t user, const std::string& passwd, const std::string& group, const juce::File& homeVariable,
             const std::function<bool()>& expected, bool userNamespace = false, const juce::File& xdgDataHome = {})
{
    return Forked::run ([&] {
        const auto scratch = DataFolderTest::folder().getChildFile ("etc-" + juce::String ((int) user) + "-"
                                                                      + juce::String (juce::Random::getSystemRandom().nextInt()));
        if (! scratch.createDirectory() || ! Forked::useUserDatabase (passwd, group, scratch.getFullPathName().toStdString()))
            return (int) noMountNamespace;
        if (user != 0 && ! Forked::becomeUser (user, user))
            return (int) cannotSwitch;
        if (userNamespace && ! Forked::enterUserNamespace())
            return (int) noUserNamespace;
        setenv ("HOME", homeVariable.getFullPathName().toRawUTF8(), 1);
        if (xdgDataHome != juce::File())
            setenv ("XDG_DATA_HOME", xdgDataHome.getFullPathName().toRawUTF8(), 1);
        else
            unsetenv ("XDG_DATA_HOME");
        mlx::setDataFolderForTests ({});
        return expected() ? (int) same : (int) differs;
    });
}
} // namespace

// In a user namespace (toolbox and distrobox containers, rootless podman) the folders
// above the home belong to nobody; the user's own folder in the home is still theirs,
// while a folder outside the home is judged up to the root.
TEST_F (DataFolderChoice, InAUserNamespaceTheUsersOwnFolderInTheHomeIsUsed)
{
    if (! Forked::canSwitchUsers())
        GTEST_SKIP() << "needs to run as two users (run as root)";
    const auto home = aliceHome();
    const auto outside = folder().getChildFile ("srv/alice/Tarnwick/Marlock");
    ASSERT_NE (home, juce::File());
    ASSERT_TRUE (outside.createDirectory());
    for (auto f = outside; f != folder().getChildFile ("srv"); f = f.getParentDirectory())
        ASSERT_TRUE (setOwner (f, us, us));

    const auto ownFolder = home.getChildFile (".local/share/Tarnwick/Marlock");
    const int outcome = startAs (us, userLine ("alice", us, us, home), "alice:x:40001:\n", home, [&] {
        if (mlx::dataFolder() != ownFolder || ! mlx::dataFolderProblems().isEmpty())
            return false;
        mlx::saveSettings ({ { "skin", "OLIVE" } });
        return mlx::getSetting ("skin", {}) == "OLIVE" && mlx::onlyThisUserCanWrite (ownFolder, home)
               && ! mlx::onlyThisUserCanWrite (outside, home);
    }, true);
    if (outcome == noUserNamespace || outcome == noMountNamespace)
        GTEST_SKIP() << outcomeText (outcome) << " here";
    EXPECT_EQ (outcomeText (outcome), outcomeText (same))
        << "the user's own folder in the home was refused, or the folder outside the home was taken";
}

// A start as root that kept the user's HOME (a sudo that keeps it) looks at the user's
// folder but makes nothing there: a folder of root's in the user's home would be
// refused at every later start of the user, who could not remove it.
TEST_F (DataFolderChoice, AStartAsRootWithTheUsersHomeMakesNothingThere)
{
    if (! Forked::canSwitchUsers())
        GTEST_SKIP() << "needs to run as two users (run as root)";
    const auto userHome = aliceHome();
    const auto rootHome = folder().getChildFile ("root");
    ASSERT_NE (userHome, juce::File());
    ASSERT_TRUE (rootHome.createDirectory());
    setMode (rootHome, 0700);
    const auto passwd = userLine ("root", 0, 0, rootHome) + userLine ("alice", us, us, userHome);
    const auto group = std::string ("root:x:0:\nalice:x:40001:\n");

    const int asRoot = startAs (0, passwd, group, userHome, [&] {
        return mlx::dataFolder() == rootHome.getChildFile (".local/share/Tarnwick/Marlock");
    });
    if (asRoot == noMountNamespace)
        GTEST_SKIP() << outcomeText (asRoot) << " here";
    EXPECT_EQ (outcomeText (asRoot), outcomeText (same)) << "root's files did not go to root's own folder";
    EXPECT_FALSE (userHome.getChildFile (".local").exists()) << "the start as root made folders in the user's home";

    const int asUser = startAs (us, passwd, group, userHome, [&] {
        return mlx::dataFolder() == userHome.getChildFile (".local/share/Tarnwick/Marlock");
    });
    EXPECT_EQ (outcomeText (asUser), outcomeText (same)) << "the user's next start did not use the user's own folder";
}

// A group-writable data folder is the user's alone when its group is the user's own
// private group: whatever its name, also listing the user; never when another account
// is in it, by the member list or as that account's primary group.
TEST_F (DataFolderChoice, AGroupIsPrivateWhenNoOtherAccountIsInIt)
{
    if (! Forked::canSwitchUsers())
        GTEST_SKIP() << "needs to run as two users (run as root)";
    const auto home = folder().getChildFile ("home/alice");
    const auto data = home.getChildFile (".local/share/Tarnwick/Marlock");
    ASSERT_TRUE (data.createDirectory());
    for (auto f = data; f != home.getParentDirectory(); f = f.getParentDirectory())
    {
        setMode (f, 0770);
        ASSERT_TRUE (setOwner (f, us, us));
    }
    const auto bob = userLine ("bob", them, them, folder().getChildFile ("home/bob"));
    const auto bobInAlicesGroup = userLine ("bob", them, us, folder().getChildFile ("home/bob"));

    struct Case
    {
        const char* what;
        std::string passwd, group;
        bool usable;
    };
    const Case cases[] = {
        { "the user's own group, named after the user", userLine ("alice", us, us, home) + bob, "alice:x:40001:\n", true },
        { "the user's own group, listing the user", userLine ("alice", us, us, home) + bob, "alice:x:40001:alice\n", true },
        { "the group of a renamed account, under the old name", userLine ("alicia", us, us, home) + bob, "alice:x:40001:\n", true },
        { "the user's group, listing another user", userLine ("alice", us, us, home) + bob, "alice:x:40001:alice,bob\n", false },
        { "the user's group, another account's primary group", userLine ("alice", us, us, home) + bobInAlicesGroup,
          "alice:x:40001:\n", false },
        { "a group the user is not in", userLine ("alice", us, them, home) + bob, "alice:x:40002:\nstaff:x:40001:\n", false },
    };
    for (const auto& c : cases)
    {
        const int outcome = startAs (us, c.passwd, c.group, home, [&] {
            return mlx::onlyThisUserCanWrite (data, home) == c.usable && (mlx::dataFolder() == data) == c.usable;
        });
        if (outcome == noMountNamespace)
            GTEST_SKIP() << outcomeText (outcome) << " here";
        EXPECT_EQ (outcomeText (outcome), outcomeText (same)) << c.what << (c.usable ? ": refused" : ": used");
    }
}

// An XDG_DATA_HOME that differs from the default only in letter case is a folder of its
// own on a case-sensitive file system, and the user's choice: it is used, and nothing
// is made under ~/.local.
TEST_F (DataFolderChoice, AnXdgDataHomeThatDiffersOnlyInCaseIsUsed)
{
    if (! Forked::canSwitchUsers())
        GTEST_SKIP() << "needs to run as two users (run as root)";
    const auto home = aliceHome();
    ASSERT_NE (home, juce::File());
    const auto xdg = home.getChildFile (".LOCAL/share");
    ASSERT_TRUE (xdg.createDirectory());
    for (auto f = xdg; f != home; f = f.getParentDirectory())
    {
        setMode (f, 0700);
        ASSERT_TRUE (setOwner (f, us, us));
    }

    const auto chosen = xdg.getChildFile ("Tarnwick/Marlock");
    const int outcome = startAs (us, userLine ("alice", us, us, home), "alice:x:40001:\n", home, [&] {
        mlx::saveSettings ({ { "skin", "OLIVE" } });
        return mlx::dataFolder() == chosen && chosen.getChildFile ("Settings.xml").existsAsFile()
               && ! home.getChildFile (".local").exists();
    }, false, xdg);
    if (outcome == noMountNamespace)
        GTEST_SKIP() << outcomeText (outcome) << " here";
    EXPECT_EQ (outcomeText (outcome), outcomeText (same))
        << "XDG_DATA_HOME=" << xdg.getFullPathName() << " was passed over for ~/.local/share";
}

// Who is in a group is known only from the whole account list. An entry the reader
// cannot take (here one larger than the 1 MiB it allows) stops the list short, and then
// no group is the user's own: a group-writable home is refused, and the start says that
// the account list could not be read.
TEST_F (DataFolderChoice, AnAccountListThatCannotBeReadToItsEndSharesEveryGroup)
{
    if (! Forked::canSwitchUsers())
        GTEST_SKIP() << "needs to run as two users (run as root)";
    const auto home = folder().getChildFile ("home/alice");
    ASSERT_TRUE (home.createDirectory());
    setMode (home, 0770);
    ASSERT_TRUE (setOwner (home, us, us));
    const auto alice = userLine ("alice", us, us, home), bob = userLine ("bob", them, them, folder().getChildFile ("home/bob"));
    const std::string huge (1200000, 'x');

    struct Case
    {
        const char* what;
        std::string passwd, group;
        bool readable;
    };
    const Case cases[] = {
        { "lists read whole", alice + bob, "alice:x:40001:\nbob:x:40002:\n", true },
        { "an account entry too large to read", alice + "carol:x:40003:40003:" + huge + ":/home/carol:/bin/sh\n" + bob,
          "alice:x:40001:\nbob:x:40002:\n", false },
        { "a group entry too large to read", alice + bob, "alice:x:40001:\nbig:x:40050:" + huge + "\nbob:x:40002:\n", false },
    };
    const auto unreadable = "the account list could not be read (" + mlx::systemError (ERANGE).getErrorMessage()
                            + "), so other users may write into " + home.getFullPathName();
    for (const auto& c : cases)
    {
        const int outcome = startAs (us, c.passwd, c.group, home, [&] {
            if (c.readable)
                return mlx::dataFolder() == home.getChildFile (".local/share/Tarnwick/Marlock");
            const auto expected = home.getChildFile (".local/share/Tarnwick/Marlock").getFullPathName() + ": " + unreadable;
            return mlx::dataFolder() == juce::File() && mlx::dataFolderProblems() == juce::StringArray (expected)
                   && unkeptWorkNotice().contains (expected);
        });
        if (outcome == noMountNamespace)
            GTEST_SKIP() << outcomeText (outcome) << " here";
        EXPECT_EQ (outcomeText (outcome), outcomeText (same))
            << c.what << (c.readable ? ": the user's own group was refused" : ": used, or not told why");
    }
}

// Two groups with one number, as `groupadd -o` makes them: a lookup by the number finds
// only the first, the user's own, while the second lists another account. That account
// can write into a home that is group-writable, so the home is refused.
TEST_F (DataFolderChoice, AGroupNumberSharedWithAnotherGroupIsNotPrivate)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "makes accounts with useradd and groupadd: run as root";
    constexpr uid_t owner = 40141, sharer = 40142;
    const auto home = folder().getChildFile ("home/owner");
    ASSERT_TRUE (home.createDirectory());

    testing_support::RealAccounts accounts;
    if (! accounts.addGroup ("mlxowner", owner) || ! accounts.addGroup ("mlxsharer", sharer)
        || ! accounts.addUser ("mlxowner", owner, owner, home) || ! accounts.addUser ("mlxsharer", sharer, sharer, folder().getChildFile ("home/sharer")))
        GTEST_SKIP() << "ids 40141 and 40142, or the names mlxowner and mlxsharer, are taken here";
    ASSERT_TRUE (accounts.addGroup ("mlxshared", owner, true));
    ASSERT_TRUE (accounts.addToGroup ("mlxsharer", "mlxshared"));
    ASSERT_TRUE (setOwner (home, owner, owner));
    setMode (home, 0770);

    // The hole: the other account writes into the home through the shared number.
    const int sharerWrote = Forked::run ([&] {
        if (::initgroups ("mlxsharer", sharer) != 0 || ::setresgid (sharer, sharer, sharer) != 0
            || ::setresuid (sharer, sharer, sharer) != 0)
            return 9;
        return home.getChildFile ("planted").replaceWithText ("theirs") ? 0 : 1;
    });
    ASSERT_EQ (sharerWrote, 0) << "the other account could not write into the home: the test shows nothing";
    home.getChildFile ("planted").deleteFile();

    const auto problems = Forked::text ([&] {
        if (! Forked::becomeUser (owner, owner))
            return std::string ("could not become the owner");
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_DATA_HOME");
        mlx::setDataFolderForTests ({});
        if (mlx::dataFolder() != juce::File())
            return "used: " + mlx::dataFolder().getFullPathName().toStdString();
        return mlx::dataFolderProblems().joinIntoString ("\n").toStdString();
    });
    EXPECT_EQ (problems, (home.getChildFile (".local/share/Tarnwick/Marlock").getFullPathName()
                          + ": other users can write into " + home.getFullPathName()).toStdString());
    EXPECT_FALSE (home.getChildFile (".local").exists());
}
