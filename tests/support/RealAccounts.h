#pragma once

#include <juce_core/juce_core.h>

#include <grp.h>
#include <pwd.h>

// Accounts and groups in the system's own user database, made with its tools (useradd,
// groupadd) as an administrator makes them, and removed again with the object, users
// first. Only root can make them; ids are taken where the database has none.
namespace testing_support
{
class RealAccounts
{
public:
    ~RealAccounts()
    {
        for (const auto& user : users)
            run ({ "/usr/sbin/userdel", "--force", user });
        for (int i = groups.size(); --i >= 0;)
            run ({ "/usr/sbin/groupdel", groups[i] });
    }

    // A group of this name and number; `sharedNumber`: also where another group has it
    // already (groupadd -o).
    bool addGroup (const juce::String& name, gid_t gid, bool sharedNumber = false)
    {
        if (::getgrnam (name.toRawUTF8()) != nullptr || (! sharedNumber && ::getgrgid (gid) != nullptr))
            return false;
        juce::StringArray command { "/usr/sbin/groupadd", "--gid", juce::String ((int) gid) };
        if (sharedNumber)
            command.add ("--non-unique");
        command.add (name);
        if (! run (command))
            return false;
        groups.add (name);
        return true;
    }

    // A user of this name and id, with a primary group and a home that is not made here.
    bool addUser (const juce::String& name, uid_t uid, gid_t group, const juce::File& home)
    {
        if (::getpwnam (name.toRawUTF8()) != nullptr || ::getpwuid (uid) != nullptr)
            return false;
        if (! run ({ "/usr/sbin/useradd", "--uid", juce::String ((int) uid), "--gid", juce::String ((int) group),
                     "--no-create-home", "--no-user-group", "--home-dir", home.getFullPathName(), "--shell",
                     "/usr/sbin/nologin", name }))
            return false;
        users.add (name);
        return true;
    }

    // Adds a user to a group's member list, by the group's name.
    bool addToGroup (const juce::String& user, const juce::String& group)
    {
        return run ({ "/usr/sbin/usermod", "--append", "--groups", group, user });
    }

private:
    static bool run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command, 0) && process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
    }

    juce::StringArray users, groups;
};
} // namespace testing_support
