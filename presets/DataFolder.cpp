#include "presets/DataFolder.h"

#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace mlx
{
namespace
{
struct Redirect
{
    std::mutex lock;
    juce::File folder;
};

Redirect& redirect()
{
    static Redirect r;
    return r;
}

juce::String homeFromUserDatabase()
{
   #if ! JUCE_MAC
    // Elsewhere the environment names the home folder first, as the desktop does.
    const juce::String env (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    if (env.startsWithChar ('/'))
        return env;
   #endif
    if (const auto* pw = ::getpwuid (::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return juce::String::fromUTF8 (pw->pw_dir);
    return {};
}

bool probeWrites (const juce::File& folder)
{
    const auto probe = folder.getNonexistentChildFile (".write-test", ".tmp", false);
    bool moved = false;
    {
        juce::TemporaryFile temp (probe, juce::TemporaryFile::useHiddenFile);
        {
            juce::FileOutputStream out (temp.getFile(), 16384);
            if (out.openedOk())
                out.writeText ("ok", false, false, nullptr);
        }
        moved = temp.overwriteTargetFileWithTemporary();
    }
    return moved && probe.deleteFile();
}
} // namespace

juce::File resolveDataFolder (const juce::String& homePath, const juce::File& fallback)
{
    if (! homePath.startsWithChar ('/'))
        return fallback;

    const auto preferred = juce::File (homePath).getChildFile ("Library").getChildFile ("Tarnwick").getChildFile ("Marlock");
    if (preferred.getFullPathName().equalsIgnoreCase (fallback.getFullPathName()))
        return fallback;
    if (! preferred.createDirectory())
        return fallback;
    return probeWrites (preferred) ? preferred : fallback;
}

juce::File dataFolder()
{
    {
        auto& r = redirect();
        const std::lock_guard<std::mutex> guard (r.lock);
        if (r.folder != juce::File())
            return r.folder;
    }
    static const juce::File resolved = resolveDataFolder (
        homeFromUserDatabase(),
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Tarnwick").getChildFile ("Marlock"));
    return resolved;
}

juce::File presetsFolder()
{
    return dataFolder().getChildFile ("Presets");
}

void setDataFolderForTests (const juce::File& folder)
{
    auto& r = redirect();
    const std::lock_guard<std::mutex> guard (r.lock);
    r.folder = folder;
}
} // namespace mlx
