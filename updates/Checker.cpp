#include "updates/Checker.h"

#include "updates/ThreadWake.h"

namespace mlx::updates
{
namespace
{
constexpr int connectionTimeoutMs = 5000;
constexpr int maxRedirects = 5;
constexpr int maxAnswerBytes = 64 * 1024; // the real answer is a few hundred bytes

bool isRedirect (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

Checker::Checker() : Checker (serviceEndpoint()) {}

Checker::Checker (Endpoint where) : juce::Thread ("Marlock update check"), endpoint (std::move (where))
{
    canWakeThreads();
}

Checker::~Checker()
{
    cancelPendingUpdate();
    signalThreadShouldExit();
    cancelRequest(); // so stopping never waits for a network time-out
    stopThread (7000);
    cancelPendingUpdate(); // in case the request posted its answer while stopping
}

void Checker::check (Callback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD
    callbacks.push_back (std::move (callback));
    if (awaitingAnswer)
        return;

    awaitingAnswer = true;
    // The last request has already posted its answer; its thread is only returning.
    waitForThreadToExit (1000);
    if (! startThread (juce::Thread::Priority::low))
    {
        const juce::ScopedLock sl (lock);
        ok = false;
        result = {};
        triggerAsyncUpdate();
    }
}

void Checker::cancelRequest()
{
    const juce::ScopedLock sl (streamLock);
    if (openStream != nullptr)
    {
        openStream->cancel();
        wakeThread (streamThread); // still inside fetchOnce, as it waits for this lock to leave
    }
}

Checker::Response Checker::fetchOnce (const juce::URL& url)
{
    juce::WebInputStream stream (url, false);
    stream.withExtraHeaders ("Accept: application/json")
        .withConnectionTimeout (connectionTimeoutMs)
        .withNumRedirectsToFollow (0); // followed here, so that none leaves https

    // Publishes the stream for cancelRequest() while it is open.
    struct Registration
    {
        Checker& owner;
        ~Registration()
        {
            const juce::ScopedLock sl (owner.streamLock);
            owner.openStream = nullptr;
            owner.streamThread = nullptr;
        }
    };
    {
        const juce::ScopedLock sl (streamLock);
        if (threadShouldExit())
            return {};
        openStream = &stream;
        streamThread = juce::Thread::getCurrentThreadId();
    }
    const Registration registration { *this };

    Response response;
    if (! stream.connect (nullptr))
        return response;

    response.status = stream.getStatusCode();
    if (isRedirect (response.status))
        response.location = stream.getResponseHeaders()["Location"];
    if (response.status != 200)
        return response;

    juce::MemoryOutputStream body;
    char buffer[4096];
    while (! threadShouldExit() && ! stream.isExhausted())
    {
        const int n = stream.read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        if (body.getDataSize() + (size_t) n > (size_t) maxAnswerBytes)
            return {}; // far too large to be the answer: no answer
        body.write (buffer, (size_t) n);
    }

    // Bytes that are not UTF-8 are an answer, just not one that holds a release.
    if (! threadShouldExit())
        response.body = juce::CharPointer_UTF8::isValidString (static_cast<const char*> (body.getData()),
                                                               (int) body.getDataSize())
                            ? body.toUTF8()
                            : juce::String ("not UTF-8");
    return response;
}

Checker::Response Checker::fetch()
{
    if (! endpointAllowed (endpoint.url, endpoint.allowLoopbackHttp))
        return {};

    auto url = endpoint.url.toString (true);
    for (int hop = 0; hop <= maxRedirects && ! threadShouldExit(); ++hop)
    {
        auto response = fetchOnce (juce::URL (url));
        if (! isRedirect (response.status))
            return response;

        url = redirectTarget (url, response.location);
        if (url.isEmpty())
            break;
    }
    return {};
}

void Checker::run()
{
    const auto response = fetch();
    {
        const juce::ScopedLock sl (lock);
        ok = response.status == 200 && response.body.isNotEmpty();
        result = ok ? releaseFromAnswer (response.body) : Release();
    }

    if (! threadShouldExit())
        triggerAsyncUpdate();
}

void Checker::handleAsyncUpdate()
{
    bool answered;
    Release release;
    {
        const juce::ScopedLock sl (lock);
        answered = ok;
        release = result;
    }

    // A check asked for from here on needs a request of its own.
    awaitingAnswer = false;
    auto waiting = std::move (callbacks);
    callbacks.clear();

    for (auto& callback : waiting)
        if (callback)
            callback (answered, release);
}
} // namespace mlx::updates
