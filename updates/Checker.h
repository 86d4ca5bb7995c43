#pragma once

#include <juce_events/juce_events.h>

#include "updates/Endpoint.h"
#include "updates/Release.h"

#include <functional>
#include <memory>
#include <vector>

namespace mlx::updates
{
// Asks the update service for the latest release on a low-priority thread and
// hands the answer to the message thread, where every callback waiting since the
// last answer receives it once, in the order added. One per process, held through
// juce::SharedResourcePointer<Checker>.
class Checker : private juce::Thread, private juce::AsyncUpdater
{
public:
    using Callback = std::function<void (bool ok, const Release& release)>;

    // Longest a whole check may take, redirects included.
    static constexpr int overallLimitMs = 30000;

    Checker();
    // Tests aim the checker elsewhere and may shorten its overall limit.
    explicit Checker (Endpoint where, int overallLimit = overallLimitMs);
    ~Checker() override;

    // Message thread: queue a one-shot callback and make sure a request will answer it
    // (a request already under way, or one whose answer is on its way, does). Without an
    // endpoint (a build without an update host) it is answered "no answer" at once,
    // and nothing goes out.
    void check (Callback callback);

private:
    void run() override;
    void handleAsyncUpdate() override;

    struct Response
    {
        int status = 0;
        juce::String body;
        juce::String location; // of a redirect
    };
    Response fetch();
    Response fetchOnce (const juce::URL& url, int timeLeftMs);
    // Wakes a request waiting on the network, so it sees the thread is asked to exit.
    void cancelRequest();

    juce::CriticalSection lock;
    std::vector<Callback> callbacks;
    bool ok = false;
    Release result;

    const Endpoint endpoint;
    const int limitMs;
    bool awaitingAnswer = false; // message thread: a request runs or its answer is pending
    juce::CriticalSection requestLock; // guards openRequest, so stopping can wake it
    void* openRequest = nullptr;       // the libcurl multi handle of the request under way

    JUCE_DECLARE_NON_COPYABLE (Checker)
};
} // namespace mlx::updates
