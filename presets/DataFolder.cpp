#include "presets/DataFolder.h"

#include "presets/Accounts.h"
#include "presets/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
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
    std::optional<DataFolderChoice> choice;
};

Redirect& redirect()
{
    static Redirect r;
    return r;
}

// Whether anyone but this user and root can write into a folder: no, yes, or not known
// because the account list could not be read (which counts as yes).
enum class OtherWriters { none, some, unknown };

// The account list for one judgement, read when a group's members first matter.
class Groups
{
public:
    // Whether `gid` is this user's own group; none when not known (`unreadable` says why).
    std::optional<bool> own (gid_t gid)
    {
        if (! accounts)
            accounts = readAccountList();
        const auto verdict = judgeGroup (*accounts, gid);
        if (verdict.unreadable.isEmpty())
            return verdict.ownGroup;
        unreadable = verdict.unreadable;
        return std::nullopt;
    }

    juce::String unreadable;

private:
    std::optional<AccountList> accounts;
};

// Who a group that may write adds to the folder's writers.
OtherWriters writersOf (Groups& groups, gid_t gid)
{
    const auto own = groups.own (gid);
    return ! own ? OtherWriters::unknown : *own ? OtherWriters::none : OtherWriters::some;
}

// Whom a folder's POSIX access list lets write into it besides this user and root; none
// when it has no list. Linux keeps the list in an extended attribute: a version (2),
// then entries of a tag, permissions and an id (16, 16 and 32 bits, little-endian). With
// a list, the mode's group bits show only its mask, and the owning group's own entry is
// in the list.
std::optional<OtherWriters> accessListWriters (const char* path, gid_t owningGroup, Groups& groups)
{
    std::vector<unsigned char> list (4 + 8 * 32);
    ssize_t size = -1;
    while ((size = ::lgetxattr (path, "system.posix_acl_access", list.data(), list.size())) < 0)
    {
        if (errno == ENODATA || errno == ENOTSUP)
            return std::nullopt;
        if (errno != ERANGE || list.size() >= 65536)
            return OtherWriters::some; // unreadable: shared, to be safe
        list.resize (list.size() * 4);
    }
    const auto number = [&list] (size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes; --i >= 0;)
            value = value << 8 | list[at + (size_t) i];
        return value;
    };
    if (size < 4 || (size - 4) % 8 != 0 || number (0, 4) != 2)
        return OtherWriters::some; // a form we do not know: shared, to be safe

    enum : uint32_t { namedUser = 0x02, owningGroupEntry = 0x04, namedGroup = 0x08, mask = 0x10 };
    constexpr uint32_t write = 2;
    uint32_t allowed = 7;
    for (size_t at = 4; at < (size_t) size; at += 8)
        if (number (at, 2) == mask)
            allowed = number (at + 2, 2);
    auto writers = OtherWriters::none;
    for (size_t at = 4; at < (size_t) size; at += 8)
    {
        const auto tag = number (at, 2), id = number (at + 4, 4);
        if ((number (at + 2, 2) & allowed & write) == 0)
            continue;
        const auto entry = tag == namedUser ? (id != ::geteuid() && id != 0 ? OtherWriters::some : OtherWriters::none)
                           : tag == namedGroup       ? writersOf (groups, (gid_t) id)
                           : tag == owningGroupEntry ? writersOf (groups, owningGroup)
                                                     : OtherWriters::none;
        if (entry == OtherWriters::some)
            return entry;
        if (entry == OtherWriters::unknown)
            writers = entry;
    }
    return writers;
}

OtherWriters otherWriters (const char* path, const struct stat& st, Groups& groups)
{
    if ((st.st_mode & S_IWOTH) != 0)
        return OtherWriters::some;
    if (const auto listed = accessListWriters (path, st.st_gid, groups))
        return *listed;
    return (st.st_mode & S_IWGRP) != 0 ? writersOf (groups, st.st_gid) : OtherWriters::none;
}

juce::String systemText (int error) { return std::generic_category().message (error); }

// Whether `path` lies strictly inside `folder` (both absolute, without "." or "..").
bool strictlyInside (const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return path.size() > 1;
    return path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool inside (const std::string& path, const std::string& folder) { return path == folder || strictlyInside (path, folder); }

// The road to a folder as the system follows it, from the root down and along symbolic
// links: each folder it passes through (an entry of it is the next step), and where it
// ends. Judged afterwards, once it is known whether it ends in the home folder.
struct Road
{
    struct Step
    {
        std::string folder;
        struct stat st {};
        bool aboveOurOwn = false; // the entry taken from it is this user's (or root's)
    };
    std::vector<Step> steps;
    std::string end;             // the folder's real path (folders still to be made added by name)
    std::optional<struct stat> endStat; // none: still to be made
    juce::String problem;        // a road that cannot be followed at all
};

Road follow (const juce::File& folder, bool mayBeMissing)
{
    Road road;
    const auto me = ::geteuid();
    const auto ours = [me] (const struct stat& st) { return st.st_uid == me || st.st_uid == 0; };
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
    const auto fail = [&road] (const juce::String& why) {
        road.problem = why;
        return road;
    };

    const auto path = folder.getFullPathName().toStdString();
    if (path.empty() || path[0] != '/')
        return fail ("it is not an absolute path");
    std::deque<std::string> names;
    prepend (names, path);
    std::string current = "/";
    struct stat here {};
    if (::lstat ("/", &here) != 0)
        return fail ("/: " + systemText (errno));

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
                return fail (juce::String (current) + ": " + systemText (errno));
            continue;
        }
        const auto next = (current == "/" ? std::string() : current) + "/" + name;
        struct stat st {};
        if (::lstat (next.c_str(), &st) != 0)
        {
            if (! mayBeMissing || errno != ENOENT)
                return fail (juce::String (next) + ": " + systemText (errno));
            // Still to be made, here: the folder it is made in must be safe even if sticky.
            road.steps.push_back ({ current, here, false });
            road.end = next;
            for (const auto& rest : names)
            {
                if (rest == "..")
                    return fail (juce::String (next) + " does not exist");
                if (rest != ".")
                    road.end += "/" + rest;
            }
            return road;
        }
        road.steps.push_back ({ current, here, ours (st) });
        if (S_ISLNK (st.st_mode))
        {
            char target[PATH_MAX];
            const auto length = ::readlink (next.c_str(), target, sizeof (target));
            if (++links > 40 || length <= 0 || (size_t) length >= sizeof (target))
                return fail ("the symbolic link " + juce::String (next) + " cannot be followed");
            const std::string to (target, (size_t) length);
            if (to[0] == '/')
            {
                current = "/";
                if (::lstat ("/", &here) != 0)
                    return fail ("/: " + systemText (errno));
            }
            prepend (names, to);
            continue;
        }
        if (! S_ISDIR (st.st_mode))
            return fail (juce::String (next) + " is not a folder");
        current = next;
        here = st;
    }
    road.end = current;
    road.endStat = here;
    return road;
}

// Why another user could reach into a folder (write into it, or move it or a folder
// above it away and put their own in its place); empty when no one can. Every folder on
// its road must belong to this user or to root and be writable by no one else; the one
// exception is a sticky folder (as /tmp) directly above an entry of this user's own,
// which no one else can move or remove there. The folder itself must be this user's.
// Where the folder lies in the home folder, the road is judged from the home down, as
// OpenSSH judges ~/.ssh: what lies above the home is the system's (and in a user
// namespace, as in toolbox and distrobox containers, shows as owned by nobody).
// `mayBeMissing`: the folders from the first missing one down are this user's to make,
// and must not be made in a shared folder, where another user could make them first.
juce::String whyOthersCouldReach (const juce::File& folder, const juce::File& home, bool mayBeMissing)
{
    const auto road = follow (folder, mayBeMissing);
    if (road.problem.isNotEmpty())
        return road.problem;

    // Folders strictly above the home, along its written path and its real one.
    std::vector<std::string> homes;
    if (const auto written = home.getFullPathName().toStdString(); home != juce::File() && ! written.empty())
    {
        if (char real[PATH_MAX]; ::realpath (written.c_str(), real) != nullptr && inside (road.end, real))
            homes = { written, real };
    }
    const auto system = [&homes] (const std::string& f) {
        return std::any_of (homes.begin(), homes.end(), [&f] (const std::string& h) { return strictlyInside (h, f); });
    };

    Groups groups;
    const auto writable = [&groups] (const std::string& path, const struct stat& st, const juce::String& into) {
        switch (otherWriters (path.c_str(), st, groups))
        {
            case OtherWriters::none: return juce::String();
            case OtherWriters::some: return "other users can write into " + into;
            case OtherWriters::unknown: break;
        }
        return "the account list could not be read (" + groups.unreadable + "), so other users may write into " + into;
    };
    const auto me = ::geteuid();
    for (const auto& step : road.steps)
    {
        if (system (step.folder))
            continue;
        if (step.st.st_uid != me && step.st.st_uid != 0)
            return juce::String (step.folder) + " belongs to another user (" + ownerName (step.st.st_uid) + ")";
        if ((step.st.st_mode & S_ISVTX) != 0 && step.aboveOurOwn)
            continue;
        if (const auto why = writable (step.folder, step.st, juce::String (step.folder)); why.isNotEmpty())
            return why;
    }
    if (road.endStat)
    {
        if (road.endStat->st_uid != me)
            return "it belongs to another user (" + ownerName (road.endStat->st_uid) + ")";
        return writable (road.end, *road.endStat, "it");
    }
    return {};
}

juce::Result takesAWrite (const juce::File& folder)
{
    const auto probe = folder.getNonexistentChildFile (".write-test", ".tmp", false);
    if (const auto written = writeFileWhole (probe, "ok"); written.failed())
        return written;
    return probe.deleteFile() ? juce::Result::ok() : juce::Result::fail ("its test file cannot be removed");
}

} // namespace

juce::String whyFilesCannotBeMade (const juce::File& folder)
{
    auto existing = folder;
    while (! existing.exists() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();
    const auto path = existing.getFullPathName();
    if (! existing.isDirectory())
        return path + " is not a folder";
    if (::faccessat (AT_FDCWD, path.toRawUTF8(), W_OK | X_OK, AT_EACCESS) != 0)
        return (existing == folder ? juce::String ("it takes no files (") : "it cannot be made in " + path + " (")
               + systemText (errno) + ")";
    return {};
}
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

bool onlyThisUserCanWrite (const juce::File& folder, const juce::File& home)
{
    return folder != juce::File() && whyOthersCouldReach (folder, home, false).isEmpty();
}

DataFolderChoice decideDataFolder (const juce::File& preferred, const juce::File& fallback, const juce::File& home)
{
    DataFolderChoice choice { {}, preferred, fallback, {}, {} };
    const auto tryFallback = [&] {
        if (fallback == juce::File())
            choice.fallbackProblem = "there is no home folder";
        else if (const auto why = whyOthersCouldReach (fallback, home, true); why.isNotEmpty())
            choice.fallbackProblem = why;
        else
            choice.folder = fallback; // made by the first file written there
        return choice;
    };
    if (preferred == juce::File() || preferred == fallback)
        return tryFallback();

    // Nothing is made before the road to it is known to be safe: a folder made in the
    // wrong place (another user's folder, say, by a start as root) would stay there.
    if (const auto why = whyOthersCouldReach (preferred, home, true); why.isNotEmpty())
        choice.preferredProblem = why;
    else if (const auto made = createFolder (preferred); made.failed())
        choice.preferredProblem = "it cannot be made (" + made.getErrorMessage() + ")";
    else if (const auto after = whyOthersCouldReach (preferred, home, false); after.isNotEmpty())
        choice.preferredProblem = after;
    else if (const auto written = takesAWrite (preferred); written.failed())
        choice.preferredProblem = "it takes no files (" + written.getErrorMessage() + ")";
    else
    {
        choice.folder = preferred;
        return choice;
    }
    return tryFallback();
}

juce::File chooseDataFolder (const juce::File& preferred, const juce::File& fallback, const juce::File& home)
{
    return decideDataFolder (preferred, fallback, home).folder;
}

namespace
{
const DataFolderChoice& resolvedChoice()
{
    static const DataFolderChoice resolved = [] {
        const auto account = thisAccount();
        const juce::File home = account.home.startsWithChar ('/') ? juce::File (account.home) : juce::File();
        // The environment names the home folder first, as the desktop does; the user
        // database's home bounds what is judged.
        const auto homeVariable = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        const auto choice = decideDataFolder (
            resolveDataFolder (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}),
                               homeVariable.startsWithChar ('/') ? homeVariable : account.home, {}),
            resolveDataFolder ({}, account.home, {}), home);
        if (choice.folder == juce::File())
            juce::Logger::writeToLog ("Marlock: no folder can keep your files: " + describeProblems (choice).joinIntoString ("; "));
        else if (choice.preferredProblem.isNotEmpty())
            juce::Logger::writeToLog ("Marlock: " + choice.preferred.getFullPathName() + " is not used: "
                                      + choice.preferredProblem + "; your files are kept in "
                                      + choice.folder.getFullPathName());
        return choice;
    }();
    return resolved;
}

std::optional<DataFolderChoice> redirected()
{
    auto& r = redirect();
    const std::lock_guard<std::mutex> guard (r.lock);
    return r.choice;
}

// The choice in force: the redirected one, or the one resolved at the first call (and
// only then resolved).
DataFolderChoice choiceInForce()
{
    if (auto choice = redirected())
        return *choice;
    return resolvedChoice();
}
} // namespace

juce::StringArray describeProblems (const DataFolderChoice& choice)
{
    juce::StringArray lines;
    for (const auto& [folder, problem] : { std::pair { choice.preferred, choice.preferredProblem },
                                           std::pair { choice.fallback, choice.fallbackProblem } })
        if (problem.isNotEmpty())
            lines.addIfNotAlreadyThere (folder == juce::File() ? problem : folder.getFullPathName() + ": " + problem);
    return lines;
}

juce::File dataFolder()
{
    return choiceInForce().folder;
}

juce::StringArray dataFolderProblems()
{
    const auto choice = choiceInForce();
    auto lines = describeProblems (choice);
    if (choice.folder == juce::File())
        return lines;
    if (const auto why = whyFilesCannotBeMade (choice.folder); why.isNotEmpty())
    {
        lines.add (choice.folder.getFullPathName() + ": " + why);
        return lines;
    }
    return {};
}

juce::StringArray foldersPassedOver()
{
    return describeProblems (choiceInForce());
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
    if (folder == juce::File())
        r.choice.reset();
    else
        r.choice = DataFolderChoice { folder, folder, {}, {}, {} };
}

void setDataFolderChoiceForTests (const DataFolderChoice& choice)
{
    auto& r = redirect();
    const std::lock_guard<std::mutex> guard (r.lock);
    r.choice = choice;
}
} // namespace mlx
