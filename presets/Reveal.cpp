#include "presets/Reveal.h"

#include "presets/DataFolder.h"
#include "presets/FileIo.h"
#include "presets/Launch.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#if JUCE_LINUX || JUCE_BSD
 #include <glib.h>
#endif

namespace mlx
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// Asks the file manager to show the file selected (the freedesktop.org FileManager1
// service, which most file managers offer); when nothing answers, opens the folder
// with the desktop's default handler. $1 is the file's URI, $2 its folder.
constexpr const char* showItemScript =
    "dbus-send --session --print-reply --dest=org.freedesktop.FileManager1 /org/freedesktop/FileManager1 "
    "org.freedesktop.FileManager1.ShowItems \"array:string:$1\" string: >/dev/null 2>&1 || exec xdg-open \"$2\"";

juce::String fileUri (const juce::File& file)
{
    gchar* const uri = g_filename_to_uri (file.getFullPathName().toRawUTF8(), nullptr, nullptr);
    if (uri == nullptr)
        return {};
    const auto text = juce::String::fromUTF8 (uri);
    g_free (uri);
    // dbus-send splits array items at commas; an escaped comma names the same file.
    return text.replace (",", "%2C");
}

bool onPath (const char* program)
{
    gchar* const found = g_find_program_in_path (program);
    g_free (found);
    return found != nullptr;
}

// Whether there is a session bus for dbus-send to ask: the address it is given, or the
// one a user's session manager keeps under the runtime folder.
bool sessionBus()
{
    if (const char* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != 0)
        return true;
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
    return runtime != nullptr && *runtime == '/' && juce::File (juce::String (runtime) + "/bus").exists();
}
} // namespace

juce::StringArray revealCommand (const juce::File& fileOrFolder)
{
    if (fileOrFolder.isDirectory())
        return { "xdg-open", fileOrFolder.getFullPathName() };

    const auto uri = fileUri (fileOrFolder);
    const auto folder = fileOrFolder.getParentDirectory();
    if (uri.isEmpty())
        return { "xdg-open", folder.getFullPathName() };
    return { "/bin/sh", "-c", showItemScript, "marlock-reveal", uri, folder.getFullPathName() };
}

bool revealInFileManager (const juce::File& fileOrFolder)
{
    const auto command = revealCommand (fileOrFolder);
    // The shell starts wherever it is installed: with no file manager service to ask (no
    // dbus-send, or no session bus for it) and no opener, it would show nothing.
    if (command[0] == "/bin/sh" && ! (onPath ("dbus-send") && sessionBus()) && ! onPath ("xdg-open"))
        return false;
    return startProgram (command);
}
#else
juce::StringArray revealCommand (const juce::File&)
{
    return {};
}

bool revealInFileManager (const juce::File& fileOrFolder)
{
    fileOrFolder.revealToUser();
    return true;
}
#endif

namespace
{
// Why a presets folder was not shown, or empty when it was.
juce::String whyNotShown (const juce::File& folder, const std::function<bool (const juce::File&)>& reveal)
{
    const auto path = folder.getFullPathName();
    if (const auto made = createFolder (folder); made.failed())
        return path + ": it cannot be made (" + made.getErrorMessage() + ")";
    // Opened as the file manager will open it: one this user cannot read would show empty.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return path + ": it cannot be opened (" + systemError (errno).getErrorMessage() + ")";
    ::close (fd);
    if (! reveal (folder))
        return path + ": the file manager could not be started";
    return {};
}
} // namespace

juce::StringArray showPresetsFolder (const std::function<bool (const juce::File&)>& reveal)
{
    const auto folder = presetsFolder();
    if (folder == juce::File())
        return dataFolderProblems();
    const auto why = whyNotShown (folder, reveal);
    if (why.isEmpty())
        return {};
    auto lines = foldersPassedOver();
    lines.add (why);
    return lines;
}
} // namespace mlx
