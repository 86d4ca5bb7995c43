#include "presets/Launch.h"

#if JUCE_LINUX || JUCE_BSD
 #include <glib.h>
#endif

#include <vector>

namespace mlx
{
bool startProgram (const juce::StringArray& command)
{
    if (command.isEmpty() || command[0].isEmpty())
        return false;

   #if JUCE_LINUX || JUCE_BSD
    std::vector<gchar*> argv;
    for (const auto& arg : command)
        argv.push_back (const_cast<gchar*> (arg.toRawUTF8()));
    argv.push_back (nullptr);

    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program from an intermediate
    // child that it waits for before returning, so the program is never our child.
    // GLib reports a program that could not be run from the grandchild too.
    const auto flags = (GSpawnFlags) (G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    GError* error = nullptr;
    const bool started = g_spawn_async (nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error);
    if (error != nullptr)
        g_error_free (error);
    return started;
   #else
    juce::ChildProcess process;
    return process.start (command, 0);
   #endif
}
} // namespace mlx
