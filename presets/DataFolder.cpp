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
    // The environment names the home folder first, as the desktop does.
    const juce::String env (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    if (env.startsWithChar ('/'))
        return env;
    if (const auto* pw = ::getpwuid (::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return juce::String::fromUTF8 (pw->pw_dir);
    return {};
}
} // namespace

juce::File resolveDataFolder (const juce::String& xdgDataHome, const juce::String& homePath, const juce::File& fallback)
{
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    juce::File base;
    if (xdgDataHome.startsWithChar ('/'))
        base = juce::File (xdgDataHome);
    else if (homePath.startsWithChar ('/'))
        base = juce::File (homePath).getChildFile (".local").getChildFile ("share");
    else
        return fallback;
    return base.getChildFile ("Tarnwick").getChildFile ("Marlock");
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
        juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}), homeFromUserDatabase(),
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Tarnwick").getChildFile ("Marlock"));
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
