#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace mlx
{
// This user's entry in the user database (of the effective user id).
struct Account
{
    bool found = false;
    juce::String name, home;
    gid_t group = 0;
};
Account thisAccount();

// The name the user database gives a user id, or "user <id>".
juce::String ownerName (uid_t uid);

// The user and group databases, every entry as the system enumerates them (its files,
// and whatever else the name service adds), as far as the question who is in a group
// needs them.
struct AccountList
{
    Account me;
    std::vector<std::pair<uid_t, gid_t>> primaryGroups; // every account's id and primary group
    std::vector<std::pair<gid_t, std::vector<std::string>>> groups; // every group entry's number and members
    juce::String unreadable; // why they could not be read to their end; empty when they were
};
AccountList readAccountList();

// Whether a group is this user's own, and when not known, why.
struct GroupVerdict
{
    bool ownGroup = false;
    juce::String unreadable; // the account list could not be read: not known, so not the user's own
};

// A group is this user's own when the user is in it (as their primary group or listed),
// every group entry with its number lists no one else, and no other account has it as
// its primary group (which no member list shows). Its name does not matter: accounts get
// renamed, and some list themselves in their own group. Never when the lists could not
// be read to their end.
GroupVerdict judgeGroup (const AccountList& accounts, gid_t gid);
} // namespace mlx
