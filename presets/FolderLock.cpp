#include "presets/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mlx
{
namespace
{
constexpr int retryMs = 5;

// Whether the locked descriptor is still the file at the lock's name: a holder removes
// the file before it lets go, and a waiter that then got the old file must open anew.
bool stillNamed (int fd, const juce::File& file)
{
    struct stat opened {}, named {};
    return ::fstat (fd, &opened) == 0 && ::stat (file.getFullPathName().toRawUTF8(), &named) == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
} // namespace

FolderLock::FolderLock (const juce::File& folder, int patienceMs)
{
    if (! folder.isDirectory())
        return;
    lockFile = folder.getChildFile (".lock");

    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, patienceMs);
    for (;;)
    {
        const int candidate = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (candidate < 0)
            return; // no lock file here: on as before

        if (::flock (candidate, LOCK_EX | LOCK_NB) == 0)
        {
            if (stillNamed (candidate, lockFile))
            {
                fd = candidate;
                return;
            }
            ::close (candidate); // removed by its last holder: open the new one at once
        }
        else
        {
            const bool busy = errno == EWOULDBLOCK || errno == EINTR;
            ::close (candidate);
            if (! busy)
                return;
            juce::Thread::sleep (retryMs);
        }

        if (juce::Time::getMillisecondCounter() >= giveUpAt)
            return; // on without it, as before
    }
}

FolderLock::~FolderLock()
{
    if (fd < 0)
        return;
    // Removed while still held, so no one can lock a file that is about to go.
    ::unlink (lockFile.getFullPathName().toRawUTF8());
    ::close (fd);
}
} // namespace mlx
