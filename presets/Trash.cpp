#include "presets/Trash.h"

#if JUCE_LINUX || JUCE_BSD
 #include <gio/gio.h>
#endif

namespace mlx
{
bool moveToTrash (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

   #if JUCE_LINUX || JUCE_BSD
    // JUCE's own move writes no trash record, so the desktop could not put the file
    // back, and fails while the Trash folder does not exist yet. GLib keeps the
    // specification. The local file system alone: no extension modules get loaded.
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
