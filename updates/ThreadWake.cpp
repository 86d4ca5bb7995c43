/*
 * Interrupts a thread's blocking call by sending it a signal whose handler does nothing.
 * wakeThread goes through canWakeThreads, so the handler is in place before the first signal is
 * sent.
 */
#include "updates/ThreadWake.h"

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
 #include <signal.h>
#endif

namespace mlx::updates
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
int wakeSignal() { return SIGRTMIN + 7; }

extern "C" void ignoreWake (int) {}
} // namespace

bool canWakeThreads()
{
    // Only a signal nobody else handles; without SA_RESTART select() returns EINTR.
    static const bool installed = [] {
        struct sigaction current {};
        if (sigaction (wakeSignal(), nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            return false;
        struct sigaction action {};
        // A handler is needed even though it is empty: the signal's default action ends the
        // process, and an ignored signal interrupts nothing.
        action.sa_handler = ignoreWake;
        sigemptyset (&action.sa_mask);
        return sigaction (wakeSignal(), &action, nullptr) == 0;
    }();
    return installed;
}

void wakeThread (juce::Thread::ThreadID thread)
{
    if (thread != nullptr && canWakeThreads())
        pthread_kill ((pthread_t) thread, wakeSignal());
}
#else
bool canWakeThreads() { return false; }
void wakeThread (juce::Thread::ThreadID) {}
#endif
} // namespace mlx::updates
