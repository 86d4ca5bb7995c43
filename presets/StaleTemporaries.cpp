#include "presets/StaleTemporaries.h"

#include "presets/FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mlx
{
namespace
{
// Removes a temporary file that was last written before `before` and that no writer
// holds: writeFileWhole locks its own until the rename, however long it is held up.
bool removeIfAbandoned (const juce::File& file, time_t before)
{
    const char* path = file.getFullPathName().toRawUTF8();
    const auto old = [before] (const struct stat& st) { return S_ISREG (st.st_mode) && st.st_mtime < before; };
    struct stat named {};
    if (::lstat (path, &named) != 0 || ! old (named))
        return false;

    const int fd = ::open (path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    // Locked, then checked again: another file may have taken the name meanwhile.
    const bool abandoned = ::flock (fd, LOCK_EX | LOCK_NB) == 0 && ::fstat (fd, &opened) == 0 && old (opened)
                           && ::lstat (path, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    const bool removed = abandoned && ::unlink (path) == 0;
    ::close (fd);
    return removed;
}
} // namespace

int removeStaleTemporaryFiles (const juce::File& folder, juce::RelativeTime minimumAge)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return 0;

    // A younger one may belong to a save going on in another instance right now.
    const auto before = (time_t) ((juce::Time::getCurrentTime() - minimumAge).toMilliseconds() / 1000);
    int removed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, ".*.tmp", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        if (isTemporaryFileName (file.getFileName()) && removeIfAbandoned (file, before))
            ++removed;
    }
    return removed;
}
} // namespace mlx
