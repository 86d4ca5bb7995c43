#pragma once

#include <juce_events/juce_events.h>

#include <vector>

// When its Desktop starts (and when the displays change) the framework asks
// /usr/bin/gsettings and /usr/bin/dconf about the desktop's theme and scale, waits
// 200 ms for each answer and then lets go of the process without reaping it: an
// answer that comes later leaves a zombie for the life of the process. This reaps
// such zombies for a while after a window opens: only children of ours named after
// those two programs, and only once they have stayed zombies from one look to the
// next, so that no one is waiting for them any more. Message thread.
class SettingsQueryReaper : private juce::Timer
{
public:
    SettingsQueryReaper();
    ~SettingsQueryReaper() override;

private:
    void timerCallback() override;

    std::vector<int> zombiesSeen; // at the last look
    int looksLeft = 12;           // once a second

    JUCE_DECLARE_NON_COPYABLE (SettingsQueryReaper)
};
