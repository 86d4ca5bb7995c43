#include "presets/FileIo.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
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

bool writeFileWhole (const juce::File& target, const juce::String& text)
{
    const auto temp = temporaryFileFor (target);
    {
        juce::FileOutputStream stream (temp);
        if (! stream.openedOk())
            return false;
        stream.setPosition (0);
        stream.truncate();
        stream.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        stream.flush();
        if (stream.getStatus().failed())
        {
            temp.deleteFile();
            return false;
        }
    }

    // rename() swaps the file in one step; the old target stays until then.
    if (std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temp.deleteFile();
        return false;
    }
    return true;
}
} // namespace mlx
