#include "presets/DataFolder.h"

#include "presets/FileIo.h"

#include <cerrno>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mlx
{
namespace
{
struct Redirect
{
    std::mutex lock;
    juce::File folder;
};

Redirect& redirect()
{
    static Redirect r;
    return r;
}

// The user database's entry for this user. The reentrant calls: the folder may be
// resolved on any thread.
struct Account
{
    bool found = false;
    juce::String name, home;
    gid_t group = 0;
};

template <typename Lookup>
bool withGrowingBuffer (long suggested, Lookup&& lookup)
{
    std::vector<char> buffer ((size_t) (suggested > 0 ? suggested : 16384));
    for (;;)
    {
        const int error = lookup (buffer);
        if (error != ERANGE || buffer.size() >= (1u << 20))
            return error == 0;
        buffer.resize (buffer.size() * 2);
    }
}

Account thisAccount()
{
    Account account;
    withGrowingBuffer (::sysconf (_SC_GETPW_R_SIZE_MAX), [&account] (std::vector<char>& buffer) {
        passwd entry {};
        passwd* result = nullptr;
        const int error = ::getpwuid_r (::geteuid(), &entry, buffer.data(), buffer.size(), &result);
        if (error == 0 && result != nullptr)
            account = { true, juce::String::fromUTF8 (entry.pw_name),
                        entry.pw_dir != nullptr ? juce::String::fromUTF8 (entry.pw_dir) : juce::String(), entry.pw_gid };
        return error;
    });
    return account;
}

// The user's own group where every user has one (the user-private-group scheme): the
// account's primary group, named after it, with no other members.
bool isPrivateGroup (gid_t gid)
{
    const auto account = thisAccount();
    if (! account.found || account.group != gid)
        return false;
    bool isPrivate = false;
    withGrowingBuffer (::sysconf (_SC_GETGR_R_SIZE_MAX), [&] (std::vector<char>& buffer) {
        group entry {};
        group* result = nullptr;
        const int error = ::getgrgid_r (gid, &entry, buffer.data(), buffer.size(), &result);
        if (error == 0 && result != nullptr)
            isPrivate = account.name == juce::String::fromUTF8 (entry.gr_name)
                        && (entry.gr_mem == nullptr || entry.gr_mem[0] == nullptr);
        return error;
    });
    return isPrivate;
}

bool takesAWrite (const juce::File& folder)
{
    const auto probe = folder.getNonexistentChildFile (".write-test", ".tmp", false);
    return writeFileWhole (probe, "ok") && probe.deleteFile();
}
} // namespace

juce::File resolveDataFolder (const juce::String& xdgDataHome, const juce::String& homePath, const juce::File& fallback)
{
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    juce::File base;
    if (xdgDataHome.startsWithChar ('/'))
        base = juce::File (xdgDataHome);
    else if (homePath.startsWithChar ('/'))
        base = juce::File (homePath).getChildFile (".local").getChildFile ("share");
    else
        return fallback;
    return base.getChildFile ("Tarnwick").getChildFile ("Marlock");
}

bool onlyThisUserCanWrite (const juce::File& folder)
{
    struct stat st {};
    if (folder == juce::File() || ::stat (folder.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISDIR (st.st_mode))
        return false;
    if (st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH) != 0)
        return false;
    return (st.st_mode & S_IWGRP) == 0 || isPrivateGroup (st.st_gid);
}

juce::File chooseDataFolder (const juce::File& preferred, const juce::File& fallback)
{
    const auto safeFallback = [&fallback] {
        return fallback.exists() && ! onlyThisUserCanWrite (fallback) ? juce::File() : fallback;
    };
    if (preferred == juce::File() || preferred.getFullPathName().equalsIgnoreCase (fallback.getFullPathName()))
        return safeFallback();
    if (createFolder (preferred) && onlyThisUserCanWrite (preferred) && takesAWrite (preferred))
        return preferred;
    return safeFallback();
}

juce::File dataFolder()
{
    {
        auto& r = redirect();
        const std::lock_guard<std::mutex> guard (r.lock);
        if (r.folder != juce::File())
            return r.folder;
    }
    static const juce::File resolved = [] {
        const auto account = thisAccount();
        // The environment names the home folder first, as the desktop does.
        const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        return chooseDataFolder (
            resolveDataFolder (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}),
                               home.startsWithChar ('/') ? home : account.home, {}),
            resolveDataFolder ({}, account.home, {}));
    }();
    return resolved;
}

juce::File presetsFolder()
{
    const auto folder = dataFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Presets");
}

void setDataFolderForTests (const juce::File& folder)
{
    auto& r = redirect();
    const std::lock_guard<std::mutex> guard (r.lock);
    r.folder = folder;
}
} // namespace mlx
