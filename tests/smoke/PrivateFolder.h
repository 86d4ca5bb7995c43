#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace testing_support
{
// Makes a folder and whichever of its parents are missing for this user alone (0700,
// whatever the umask), as the app's data folder must be: a group- or world-writable
// one is refused, and the app would then go to the real user's folder.
inline bool makePrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    if (! makePrivateFolder (folder.getParentDirectory()))
        return false;
    const auto path = folder.getFullPathName().toRawUTF8();
    return ::mkdir (path, 0700) == 0 && ::chmod (path, 0700) == 0;
}
} // namespace testing_support
