#include "presets/StaleTemporaries.h"

#include "presets/FileIo.h"

#include <sys/stat.h>

namespace mlx
{
int removeStaleTemporaryFiles (const juce::File& folder, juce::RelativeTime minimumAge)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return 0;

    // A younger one may belong to a save going on in another instance right now.
    const auto before = (juce::Time::getCurrentTime() - minimumAge).toMilliseconds() / 1000;
    int removed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, ".*.tmp", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        struct stat st {};
        if (! isTemporaryFileName (file.getFileName()) || ::lstat (file.getFullPathName().toRawUTF8(), &st) != 0
            || ! S_ISREG (st.st_mode) || st.st_mtime >= before)
            continue;
        removed += file.deleteFile() ? 1 : 0;
    }
    return removed;
}
} // namespace mlx
