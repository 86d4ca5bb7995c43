#include "presets/Accounts.h"

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace mlx
{
namespace
{
constexpr size_t largestEntry = 1u << 20;

juce::String systemText (int error) { return std::generic_category().message (error); }

// A lookup by id, with a buffer grown until the entry fits; the lookup's error, 0 when
// it answered (found or not). Reentrant: the folder may be judged on any thread.
template <typename Lookup>
int withGrowingBuffer (long suggested, Lookup&& lookup)
{
    std::vector<char> buffer ((size_t) (suggested > 0 ? suggested : 16384));
    for (;;)
    {
        const int error = lookup (buffer);
        if (error != ERANGE || buffer.size() >= largestEntry)
            return error;
        buffer.resize (buffer.size() * 2);
    }
}

// Every entry of a database through its enumeration (getpwent_r, getgrent_r), to its
// end; empty, or why the reading stopped short. glibc answers ENOENT at the end (and for
// a source it cannot open or read, which the callers catch by an entry that must be
// there and is not); any other error, or an entry larger than 1 MiB, is a list that
// was not read whole.
template <typename Entry, typename Next, typename Visit>
juce::String readToEnd (Next next, Visit&& visit)
{
    std::vector<char> buffer (16384);
    for (;;)
    {
        Entry entry {};
        Entry* result = nullptr;
        const int error = next (&entry, buffer.data(), buffer.size(), &result);
        if (error == 0 && result != nullptr)
            visit (entry);
        else if (error == 0 || error == ENOENT)
            return {};
        else if (error == ERANGE && buffer.size() < largestEntry)
            buffer.resize (buffer.size() * 2); // the same entry comes again
        else
            return systemText (error);
    }
}
} // namespace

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

juce::String ownerName (uid_t uid)
{
    juce::String name;
    withGrowingBuffer (::sysconf (_SC_GETPW_R_SIZE_MAX), [&] (std::vector<char>& buffer) {
        passwd entry {};
        passwd* result = nullptr;
        const int error = ::getpwuid_r (uid, &entry, buffer.data(), buffer.size(), &result);
        if (error == 0 && result != nullptr)
            name = juce::String::fromUTF8 (entry.pw_name);
        return error;
    });
    return name.isNotEmpty() ? name : "user " + juce::String ((juce::uint64) uid);
}

AccountList readAccountList()
{
    AccountList list;
    list.me = thisAccount();

    // The enumerations' positions are the C library's own, shared by the whole process.
    static std::mutex enumerating;
    const std::lock_guard<std::mutex> guard (enumerating);
    ::setpwent();
    auto usersUnread = readToEnd<passwd> (::getpwent_r, [&list] (const passwd& entry) {
        list.primaryGroups.emplace_back (entry.pw_uid, entry.pw_gid);
    });
    ::endpwent();
    ::setgrent();
    auto groupsUnread = readToEnd<group> (::getgrent_r, [&list] (const group& entry) {
        std::vector<std::string> members;
        for (auto** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
            members.emplace_back (*member);
        list.groups.emplace_back (entry.gr_gid, std::move (members));
    });
    ::endgrent();

    const auto me = ::geteuid();
    if (usersUnread.isEmpty() && list.me.found
        && std::none_of (list.primaryGroups.begin(), list.primaryGroups.end(), [me] (const auto& a) { return a.first == me; }))
        usersUnread = "it ends before this user's own entry";
    list.unreadable = usersUnread.isNotEmpty() ? usersUnread : groupsUnread;
    return list;
}

GroupVerdict judgeGroup (const AccountList& accounts, gid_t gid)
{
    if (accounts.unreadable.isNotEmpty())
        return { false, accounts.unreadable };
    const auto& me = accounts.me;
    if (! me.found)
        return { false, "it names no user " + juce::String ((juce::uint64) ::geteuid()) };

    bool entered = false, listed = false;
    for (const auto& [number, members] : accounts.groups)
    {
        if (number != gid)
            continue;
        entered = true;
        for (const auto& member : members)
        {
            if (me.name != juce::String::fromUTF8 (member.c_str()))
                return {};
            listed = true;
        }
    }
    if (! entered)
    {
        // A group that the enumeration left out but a lookup finds: the list was cut short.
        bool found = false;
        const int error = withGrowingBuffer (::sysconf (_SC_GETGR_R_SIZE_MAX), [&] (std::vector<char>& buffer) {
            group entry {};
            group* result = nullptr;
            const int e = ::getgrgid_r (gid, &entry, buffer.data(), buffer.size(), &result);
            found = e == 0 && result != nullptr;
            return e;
        });
        if (error != 0)
            return { false, systemText (error) };
        if (found)
            return { false, "it ends before group " + juce::String ((juce::uint64) gid) };
        return {};
    }
    if (! listed && me.group != gid)
        return {};

    const auto myId = ::geteuid();
    for (const auto& [uid, primary] : accounts.primaryGroups)
        if (primary == gid && uid != myId)
            return {};
    return { true, {} };
}
} // namespace mlx
