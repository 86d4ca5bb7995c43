#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// JUCE's own step of the message loop (the public loop helpers need modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testing_support
{
// Runs the message loop on this (the message) thread until done() or the time-out;
// returns done().
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    return true;
}

inline void pumpMessagesFor (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}
} // namespace testing_support
