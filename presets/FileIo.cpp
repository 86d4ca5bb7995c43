#include "presets/FileIo.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace mlx
{
bool readFileBounded (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    if (file == juce::File())
        return false;

    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    bool ok = false;
    struct stat st {};
    if (::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && (unsigned long long) st.st_size <= maxBytes)
    {
        juce::MemoryOutputStream stream (out, false);
        char buffer[16384];
        size_t total = 0;
        ok = true;
        while (total <= maxBytes)
        {
            const size_t want = juce::jmin (sizeof (buffer), maxBytes + 1 - total);
            const ssize_t got = ::read (fd, buffer, want);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            stream.write (buffer, (size_t) got);
            total += (size_t) got;
        }
        if (total > maxBytes) // the file grew while we read it
            ok = false;
    }
    ::close (fd);

    if (! ok)
        out.reset();
    return ok;
}

juce::File temporaryFileFor (const juce::File& target)
{
    // Hidden and ending in ".tmp": a save cut short never shows up as a preset.
    return target.getParentDirectory().getChildFile ("." + target.getFileName() + "-"
                                                     + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                                     + ".tmp");
}

bool isTemporaryFileName (const juce::String& name)
{
    if (! name.startsWithChar ('.') || ! name.endsWith (".tmp"))
        return false;
    const auto stem = name.dropLastCharacters (4);
    const int dash = stem.lastIndexOfChar ('-');
    const auto digits = stem.substring (dash + 1);
    return dash > 1 && digits.isNotEmpty() && digits.length() <= 8
           && digits.containsOnly ("0123456789abcdef");
}

juce::Result systemError (int error)
{
    return juce::Result::fail (std::generic_category().message (error));
}

namespace
{
const char* pathOf (const juce::File& f) { return f.getFullPathName().toRawUTF8(); }

std::atomic<void (*)()> beforeRename { nullptr };

void runBeforeRename()
{
    if (auto* hook = beforeRename.load())
        hook();
}

// 0, or the error that stopped the write.
int writeAll (int fd, const char* data, size_t size)
{
    // A write may take only part of the bytes (a full disk, a file-size limit); the
    // next one then tells why.
    while (size > 0)
    {
        const ssize_t n = ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        data += n;
        size -= (size_t) n;
    }
    return 0;
}

// A hidden temporary file beside a target, written through one descriptor. It becomes
// the target only through commit(); otherwise it is removed. The first error on the way
// is kept, to tell the user why.
class TemporaryWrite
{
public:
    explicit TemporaryWrite (const juce::File& destination)
        : target (destination), temp (temporaryFileFor (destination))
    {
        // O_EXCL: never write through a file or link someone else put at this name.
        fd = ::open (pathOf (temp), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            error = errno;
        created = fd >= 0;
        // Held until the file has its target's name: a sweep leaves a locked file alone.
        if (created)
            ::flock (fd, LOCK_EX | LOCK_NB);
    }

    ~TemporaryWrite()
    {
        if (fd >= 0)
            ::close (fd);
        if (created && ! committed)
            ::unlink (pathOf (temp));
    }

    void write (const void* data, size_t size)
    {
        if (error == 0)
            error = writeAll (fd, static_cast<const char*> (data), size);
    }

    juce::Result commit()
    {
        // On the disk before it takes the target's name, so that a crash leaves the old
        // file or the whole new one. A second descriptor keeps the lock past the checked
        // close, until the rename.
        if (error == 0 && ::fsync (fd) != 0)
            error = errno;
        const int lock = fd >= 0 ? ::dup (fd) : -1;
        if (fd >= 0 && ::close (fd) != 0 && error == 0)
            error = errno;
        fd = -1;
        if (error == 0)
        {
            runBeforeRename();
            committed = std::rename (pathOf (temp), pathOf (target)) == 0;
            if (! committed)
                error = errno;
        }
        if (lock >= 0)
            ::close (lock);
        return error == 0 ? juce::Result::ok() : systemError (error);
    }

private:
    juce::File target, temp;
    int fd = -1;
    int error = 0;
    bool created = false, committed = false;

    JUCE_DECLARE_NON_COPYABLE (TemporaryWrite)
};
} // namespace

juce::Result writeFileWhole (const juce::File& target, const juce::String& text)
{
    if (target == juce::File())
        return juce::Result::fail ("no file to write");
    TemporaryWrite write (target);
    write.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return write.commit();
}

bool keepAside (const juce::File& file, const juce::File& kept)
{
    if (file == juce::File() || kept == juce::File())
        return false;
    const char* from = pathOf (file);
    const char* to = pathOf (kept);
    runBeforeRename();

    // A second name first: the rejected file stays in place should the write fail.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (::link (from, to) == 0)
            return true;
        if (errno != EEXIST)
            break;
        struct stat a {}, b {};
        if (::lstat (from, &a) == 0 && ::lstat (to, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            return true; // kept before a write that then failed
        if (::unlink (to) != 0 && errno != ENOENT)
            break;
    }

    // No second name here (another user's file where the kernel protects links to it, a
    // file system without links): the file itself moves aside.
    if (std::rename (from, to) == 0)
        return true;
    return errno == ENOENT; // gone meanwhile: nothing left to keep
}

void setBeforeRenameForTests (void (*hook)()) { beforeRename = hook; }

namespace
{
// A folder just made, for this user alone whatever it took from above: the umask may
// have taken bits from the owner, and a default access list on the folder above gives
// the new one its entries (masked, but back in force at any chmod) and passes itself on
// to all that is made inside. Either list goes, and the mode becomes 0700. A folder that
// cannot be made so goes again.
juce::Result keepToThisUser (const juce::File& folder)
{
    const int fd = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    for (const char* list : { "system.posix_acl_access", "system.posix_acl_default" })
        if (error == 0 && ::fgetxattr (fd, list, nullptr, 0) >= 0 && ::fremovexattr (fd, list) != 0 && errno != ENODATA)
            error = errno;
    if (error == 0 && ::fchmod (fd, 0700) != 0)
        error = errno;
    if (fd >= 0)
        ::close (fd);
    if (error == 0)
        return juce::Result::ok();
    ::rmdir (pathOf (folder));
    return systemError (error);
}
} // namespace

juce::Result createFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return juce::Result::fail ("no folder to make");
    if (folder.isDirectory())
        return juce::Result::ok();
    const auto parent = folder.getParentDirectory();
    if (parent == folder)
        return systemError (ENOENT);
    if (const auto made = createFolder (parent); made.failed())
        return made;
    if (::mkdir (pathOf (folder), 0700) == 0)
        return keepToThisUser (folder);
    const int error = errno;
    // Another process may make it at the same moment; a file holding the folder's name
    // is in the way of everything to go into it.
    if (folder.isDirectory())
        return juce::Result::ok();
    return systemError (error == EEXIST ? ENOTDIR : error);
}
} // namespace mlx
