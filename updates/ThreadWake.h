#pragma once

#include <juce_core/juce_core.h>

namespace mlx::updates
{
// Breaks a thread out of a blocking socket wait. On Linux, cancelling a web request
// closes its socket, but a select() already waiting on it sleeps on until its own
// time-out (up to the whole connection time-out); a signal ends the wait at once.
// Elsewhere cancelling is enough and this does nothing.

// Sets up the no-op signal handler once; false when the signal is taken by others.
bool canWakeThreads();

// Interrupts a blocking call of a running thread (one that exists until this returns).
void wakeThread (juce::Thread::ThreadID thread);
} // namespace mlx::updates
