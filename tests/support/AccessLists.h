#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

// POSIX access lists on folders, written in the form the kernel keeps them (the
// extended attributes "system.posix_acl_access" and "system.posix_acl_default"), as
// setfacl writes them: the owner's, group's and others' entries from the mode, one named
// entry (a user or group tag, its id and permissions) and the mask.
namespace testing_support
{
enum AccessTag : uint16_t
{
    namedUserTag = 0x02,
    namedGroupTag = 0x08
};

inline bool writeAccessList (const juce::File& f, const char* attribute, uint16_t namedTag, uint32_t namedId,
                             uint16_t namedPermissions, uint16_t mask)
{
    struct stat st {};
    if (::stat (f.getFullPathName().toRawUTF8(), &st) != 0)
        return false;
    std::vector<unsigned char> bytes;
    const auto put = [&bytes] (uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back ((unsigned char) (value >> (8 * i)));
    };
    const auto entry = [&put] (uint16_t tag, uint16_t permissions, uint32_t id) {
        put (tag, 2);
        put (permissions, 2);
        put (id, 4);
    };
    constexpr uint32_t none = 0xffffffff;
    put (2, 4); // the format's version
    entry (0x01, (st.st_mode >> 6) & 7, none);
    if (namedTag == namedUserTag)
        entry (namedUserTag, namedPermissions, namedId);
    entry (0x04, (st.st_mode >> 3) & 7, none);
    if (namedTag == namedGroupTag)
        entry (namedGroupTag, namedPermissions, namedId);
    entry (0x10, mask, none);
    entry (0x20, st.st_mode & 7, none);
    return ::setxattr (f.getFullPathName().toRawUTF8(), attribute, bytes.data(), bytes.size(), 0) == 0;
}

// The folder's own list. False where the file system keeps no access lists.
inline bool setAccessList (const juce::File& f, uint16_t namedTag, uint32_t namedId, uint16_t namedPermissions, uint16_t mask)
{
    return writeAccessList (f, "system.posix_acl_access", namedTag, namedId, namedPermissions, mask);
}

// The list that folders and files made inside take (setfacl -d -m g:<gid>:rwx).
inline bool setDefaultAccessList (const juce::File& folder, uint16_t namedTag, uint32_t namedId, uint16_t namedPermissions)
{
    return writeAccessList (folder, "system.posix_acl_default", namedTag, namedId, namedPermissions, 7);
}

// The access lists a file holds, by their attribute names.
inline juce::StringArray accessListsOf (const juce::File& f)
{
    juce::StringArray lists;
    for (const char* attribute : { "system.posix_acl_access", "system.posix_acl_default" })
        if (::getxattr (f.getFullPathName().toRawUTF8(), attribute, nullptr, 0) >= 0)
            lists.add (attribute);
    return lists;
}
} // namespace testing_support
