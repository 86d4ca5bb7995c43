#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// An advisory lock (flock) on the lock file ".lock" in a folder, held for the life of
// the object: instances of the app that share the data folder each read, change and
// write its files in turn. Waits up to `patienceMs` for the lock; when it cannot be had
// in that time (or the folder cannot take the lock file) it goes on without it rather
// than stall the window. The holder removes the lock file when it lets go, so nothing
// of it stays in the folder. For the message thread; never on the audio thread.
class FolderLock
{
public:
    explicit FolderLock (const juce::File& folder, int patienceMs = 2000);
    ~FolderLock();

    bool isHeld() const noexcept { return fd >= 0; }

private:
    juce::File lockFile;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (FolderLock)
};
} // namespace mlx
