#include "window/SettingsQueryReaper.h"

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
// This process's children, from every thread's list of the children it started.
std::vector<int> children()
{
    std::vector<int> pids;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        for (const auto& pid : juce::StringArray::fromTokens (task.getChildFile ("children").loadFileAsString(), " \n", ""))
            if (pid.getIntValue() > 0)
                pids.push_back (pid.getIntValue());
    return pids;
}

// Children that have ended unreaped and carry the name of a program the framework asks;
// looked at without reaping them.
std::vector<int> zombieQueries()
{
    std::vector<int> found;
    for (const auto pid : children())
    {
        const auto name = juce::File ("/proc/" + juce::String (pid) + "/comm").loadFileAsString().trim();
        siginfo_t info {};
        if ((name == "gsettings" || name == "dconf")
            && ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            found.push_back (pid);
    }
    return found;
}
#endif
} // namespace

JUCE_IMPLEMENT_SINGLETON (SettingsQueryReaper)

void SettingsQueryReaper::watch()
{
    getInstance();
}

SettingsQueryReaper::SettingsQueryReaper()
{
   #if JUCE_LINUX || JUCE_BSD
    startTimer (1000);
   #endif
}

SettingsQueryReaper::~SettingsQueryReaper()
{
    stopTimer();
    clearSingletonInstance();
}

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
}
