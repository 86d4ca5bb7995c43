#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace testing_support
{
// What the host hears from one parameter: "[" gesture begins, "s" value set, "]" gesture ends.
struct HostLog : juce::AudioProcessorParameter::Listener
{
    explicit HostLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { events += 's'; }
    void parameterGestureChanged (int, bool starting) override { events += starting ? '[' : ']'; }

    juce::AudioProcessorParameter& parameter;
    std::string events;
};

// One gesture around one or more values: "[s]", "[sss]".
inline bool isOneDragGesture (const std::string& events)
{
    return events.size() >= 3 && events.front() == '[' && events.back() == ']'
           && events.find_first_not_of ('s', 1) == events.size() - 1;
}
} // namespace testing_support
