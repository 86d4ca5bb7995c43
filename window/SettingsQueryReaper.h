#pragma once

#include <juce_events/juce_events.h>

#include <vector>

// When its Desktop starts (and when the displays or the desktop's theme change) the
// framework asks /usr/bin/gsettings and /usr/bin/dconf about the desktop's theme and
// scale, waits 200 ms for each answer and then lets go of the process without reaping
// it: an answer that comes later leaves a zombie for the life of the process, and on a
// busy machine an answer may come any time later. One reaper, from the first panel
// until the framework shuts down, looks once a second and reaps such zombies whenever
// they come: only children of ours named after those two programs, by pid, and only
// once they have stayed zombies from one look to the next, so that no one is waiting
// for them any more. Message thread.
class SettingsQueryReaper : private juce::Timer,
                            private juce::DeletedAtShutdown
{
public:
    // Starts the reaper unless it runs already.
    static void watch();

    ~SettingsQueryReaper() override;

    JUCE_DECLARE_SINGLETON (SettingsQueryReaper, true)

private:
    SettingsQueryReaper();
    void timerCallback() override;

    std::vector<int> zombiesSeen; // at the last look

    JUCE_DECLARE_NON_COPYABLE (SettingsQueryReaper)
};
