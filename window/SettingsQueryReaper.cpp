#include "window/SettingsQueryReaper.h"

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
// Children of this process that have ended unreaped and carry the name of a
// program the framework asks ("pid (name) state ppid ..." in /proc/<pid>/stat).
std::vector<int> zombieQueries()
{
    std::vector<int> found;
    const auto self = (int) ::getpid();
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto pid = entry.getFileName().getIntValue();
        if (pid <= 0)
            continue;
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto open = stat.indexOfChar ('(');
        const auto close = stat.lastIndexOfChar (')');
        if (open < 0 || close < open)
            continue;
        const auto name = stat.substring (open + 1, close);
        const auto fields = juce::StringArray::fromTokens (stat.substring (close + 1).trim(), " ", "");
        if (fields.size() >= 2 && fields[0] == "Z" && fields[1].getIntValue() == self
            && (name == "gsettings" || name == "dconf"))
            found.push_back (pid);
    }
    return found;
}
#endif
} // namespace

SettingsQueryReaper::SettingsQueryReaper()
{
   #if JUCE_LINUX || JUCE_BSD
    startTimer (1000);
   #endif
}

SettingsQueryReaper::~SettingsQueryReaper() = default;

void SettingsQueryReaper::timerCallback()
{
   #if JUCE_LINUX || JUCE_BSD
    auto zombies = zombieQueries();
    for (auto it = zombies.begin(); it != zombies.end();)
    {
        const bool seenBefore = std::find (zombiesSeen.begin(), zombiesSeen.end(), *it) != zombiesSeen.end();
        // By pid, never "any child": the host's own children are not ours to reap.
        if (seenBefore && ::waitpid (*it, nullptr, WNOHANG) == *it)
            it = zombies.erase (it);
        else
            ++it;
    }
    zombiesSeen = std::move (zombies);
   #endif

    if (--looksLeft <= 0)
        stopTimer();
}
