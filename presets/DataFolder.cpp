#include "presets/DataFolder.h"

#include "presets/FileIo.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <grp.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// Whether a folder's POSIX access list lets another user (not this one, not root) or a
// group other than this user's own write into it; none when it has no list. Linux keeps
// the list in an extended attribute: a version (2), then entries of a tag, permissions
// and an id (16, 16 and 32 bits, little-endian). With a list, the mode's group bits show
// only its mask, and the owning group's own entry is in the list.
std::optional<bool> accessListLetsOthersWrite (const char* path, gid_t owningGroup)
{
    std::vector<unsigned char> list (4 + 8 * 32);
    ssize_t size = -1;
    while ((size = ::lgetxattr (path, "system.posix_acl_access", list.data(), list.size())) < 0)
    {
        if (errno == ENODATA || errno == ENOTSUP)
            return std::nullopt;
        if (errno != ERANGE || list.size() >= 65536)
            return true; // unreadable: shared, to be safe
        list.resize (list.size() * 4);
    }
    const auto number = [&list] (size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes; --i >= 0;)
            value = value << 8 | list[at + (size_t) i];
        return value;
    };
    if (size < 4 || (size - 4) % 8 != 0 || number (0, 4) != 2)
        return true; // a form we do not know: shared, to be safe

    enum : uint32_t { namedUser = 0x02, owningGroupEntry = 0x04, namedGroup = 0x08, mask = 0x10 };
    constexpr uint32_t write = 2;
    uint32_t allowed = 7;
    for (size_t at = 4; at < (size_t) size; at += 8)
        if (number (at, 2) == mask)
            allowed = number (at + 2, 2);
    for (size_t at = 4; at < (size_t) size; at += 8)
    {
        const auto tag = number (at, 2), id = number (at + 4, 4);
        if ((number (at + 2, 2) & allowed & write) == 0)
            continue;
        if ((tag == namedUser && id != ::geteuid() && id != 0) || (tag == namedGroup && ! isPrivateGroup ((gid_t) id))
            || (tag == owningGroupEntry && ! isPrivateGroup (owningGroup)))
            return true;
    }
    return false;
}

// Whether anyone but this user and root can write into a folder.
bool othersCanWrite (const char* path, const struct stat& st)
{
    if ((st.st_mode & S_IWOTH) != 0)
        return true;
    if (const auto shared = accessListLetsOthersWrite (path, st.st_gid))
        return *shared;
    return (st.st_mode & S_IWGRP) != 0 && ! isPrivateGroup (st.st_gid);
}

// Whether no other user can change what a folder's path leads to. Every folder the path
// passes through, from the root down and along symbolic links as the system follows
// them, belongs to this user or to root and no one else can write into it; only a sticky
// folder (as /tmp) may be shared, directly above an entry of this user's own (or root's),
// which no one else can move or remove there. The folder itself is this user's.
// `mayBeMissing`: the folders from the first missing one down are this user's to make,
// and must not be made in a shared folder, where another user could make them first.
bool noOtherUserCanReach (const juce::File& folder, bool mayBeMissing)
{
    const auto me = ::geteuid();
    const auto ours = [me] (const struct stat& st) { return st.st_uid == me || st.st_uid == 0; };
    const auto safe = [&ours] (const std::string& path, const struct stat& st, bool aboveOurOwn) {
        return ours (st) && (! othersCanWrite (path.c_str(), st) || ((st.st_mode & S_ISVTX) != 0 && aboveOurOwn));
    };
    const auto prepend = [] (std::deque<std::string>& names, const std::string& path) {
        std::vector<std::string> parts;
        for (size_t start = 0; start <= path.size();)
        {
            const auto end = std::min (path.find ('/', start), path.size());
            if (end > start)
                parts.push_back (path.substr (start, end - start));
            start = end + 1;
        }
        names.insert (names.begin(), parts.begin(), parts.end());
    };

    const auto path = folder.getFullPathName().toStdString();
    if (path.empty() || path[0] != '/')
        return false;
    std::deque<std::string> names;
    prepend (names, path);
    std::string current = "/";
    struct stat here {};
    if (::lstat ("/", &here) != 0)
        return false;

    for (int links = 0; ! names.empty();)
    {
        const auto name = names.front();
        names.pop_front();
        if (name == ".")
            continue;
        if (name == "..")
        {
            current = current.substr (0, std::max<size_t> (1, current.rfind ('/')));
            if (::lstat (current.c_str(), &here) != 0)
                return false;
            continue;
        }
        const auto next = (current == "/" ? std::string() : current) + "/" + name;
        struct stat st {};
        if (::lstat (next.c_str(), &st) != 0)
            return mayBeMissing && errno == ENOENT && safe (current, here, false);
        if (! safe (current, here, ours (st)))
            return false;
        if (S_ISLNK (st.st_mode))
        {
            char target[PATH_MAX];
            const auto length = ::readlink (next.c_str(), target, sizeof (target));
            if (++links > 40 || length <= 0 || (size_t) length >= sizeof (target))
                return false;
            const std::string to (target, (size_t) length);
            if (to[0] == '/')
            {
                current = "/";
                if (::lstat ("/", &here) != 0)
                    return false;
            }
            prepend (names, to);
            continue;
        }
        if (! S_ISDIR (st.st_mode))
            return false;
        current = next;
        here = st;
    }
    return here.st_uid == me && safe (current, here, false);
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
    return folder != juce::File() && noOtherUserCanReach (folder, false);
}

juce::File chooseDataFolder (const juce::File& preferred, const juce::File& fallback)
{
    const auto safeFallback = [&fallback] {
        return fallback != juce::File() && noOtherUserCanReach (fallback, true) ? fallback : juce::File();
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
