#include "presets/Trash.h"

#if JUCE_LINUX || JUCE_BSD
 #include "presets/FileIo.h"

 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <gio/gio.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace mlx
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
const char* pathOf (const juce::File& f) { return f.getFullPathName().toRawUTF8(); }

// The home Trash, $XDG_DATA_HOME/Trash as GLib names it, takes the files that lie on
// the home folder's file system; others go to the Trash of their own file system.
bool belongsInHomeTrash (const juce::File& file)
{
    struct stat fileStat {}, homeStat {};
    return ::lstat (pathOf (file), &fileStat) == 0 && ::stat (g_get_home_dir(), &homeStat) == 0
           && fileStat.st_dev == homeStat.st_dev;
}

// The file's name in the Trash: its own, then numbered before its first dot.
juce::String trashName (const juce::String& name, int n)
{
    if (n == 1)
        return name;
    const int dot = name.indexOfChar ('.');
    return dot < 0 ? name + "." + juce::String (n)
                   : name.substring (0, dot) + "." + juce::String (n) + name.substring (dot);
}

// The record from which the desktop puts the file back where it was.
juce::String trashInfo (const juce::File& file)
{
    gchar* escaped = g_uri_escape_string (pathOf (file), "/", FALSE);
    const auto path = juce::String::fromUTF8 (escaped);
    g_free (escaped);
    return "[Trash Info]\nPath=" + path + "\nDeletionDate="
           + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
}

// GLib writes the record without checking it, so a full disk left a file in the Trash
// that the desktop could not put back. Here the record is written whole (and checked)
// before the file moves, and goes again when the move fails.
bool moveToHomeTrash (const juce::File& file)
{
    const auto trash = juce::File (juce::String::fromUTF8 (g_get_user_data_dir())).getChildFile ("Trash");
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    if (! createFolder (files) || ! createFolder (info))
        return false;

    for (int n = 1; n < 1000; ++n)
    {
        const auto name = trashName (file.getFileName(), n);
        const auto record = info.getChildFile (name + ".trashinfo");
        // The record's name is taken first, so that no other program takes the same one.
        const int fd = ::open (pathOf (record), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }
        ::close (fd);

        const auto trashed = files.getChildFile (name);
        struct stat st {};
        if (::lstat (pathOf (trashed), &st) == 0)
        {
            record.deleteFile();
            continue;
        }
        if (writeFileWhole (record, trashInfo (file)) && std::rename (pathOf (file), pathOf (trashed)) == 0)
            return true;
        record.deleteFile();
        return false;
    }
    return false;
}
} // namespace
#endif

bool moveToTrash (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

   #if JUCE_LINUX || JUCE_BSD
    if (belongsInHomeTrash (file))
        return moveToHomeTrash (file) && ! file.exists();

    // JUCE's own move writes no trash record, so the desktop could not put the file
    // back, and fails while the Trash folder does not exist yet. GLib keeps the
    // specification for the Trash of another file system. The local file system alone:
    // no extension modules get loaded.
    GFile* const target = g_vfs_get_file_for_path (g_vfs_get_local(), file.getFullPathName().toRawUTF8());
    GError* error = nullptr;
    g_file_trash (target, nullptr, &error);
    if (error != nullptr)
        g_error_free (error);
    g_object_unref (target);
   #else
    file.moveToTrash();
   #endif

    return ! file.exists();
}
} // namespace mlx
