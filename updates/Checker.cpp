#include "updates/Checker.h"

#include <curl/curl.h>

// Ending a transfer during a name lookup without waiting for it needs CURLOPT_QUICK_EXIT.
#if LIBCURL_VERSION_NUM < 0x075700
 #error "libcurl 7.87 or later is needed"
#endif

namespace mlx::updates
{
namespace
{
constexpr int connectionTimeoutMs = 5000;
// A transfer slower than this for this long has stalled and fails (the framework's
// own rule for its web streams, whose time-out here is the connection's).
constexpr long stalledBytesPerSecond = 100;
constexpr long stalledSeconds = connectionTimeoutMs / 1000;
constexpr int maxRedirects = 5;
constexpr int maxAnswerBytes = 64 * 1024; // the real answer is a few hundred bytes

bool isRedirect (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What libcurl hands over while a request runs.
struct Transfer
{
    juce::MemoryOutputStream body;
    juce::String location;
    bool tooLarge = false;
};

size_t receiveBody (char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*> (user);
    const size_t n = size * count;
    if (t.body.getDataSize() + n > (size_t) maxAnswerBytes)
    {
        t.tooLarge = true; // far too large to be the answer: no answer
        return 0;
    }
    t.body.write (data, n);
    return n;
}

size_t receiveHeader (char* data, size_t size, size_t count, void* user)
{
    const size_t n = size * count;
    const juce::String line (juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + n));
    if (line.startsWithIgnoreCase ("location:"))
        static_cast<Transfer*> (user)->location = line.fromFirstOccurrenceOf (":", false, false).trim();
    return n;
}
} // namespace

Checker::Checker() : Checker (serviceEndpoint()) {}

Checker::Checker (Endpoint where, int overallLimit)
    : juce::Thread ("Marlock update check"), endpoint (std::move (where)), limitMs (juce::jmax (1, overallLimit))
{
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
    if (endpoint.url.isEmpty() || ! startThread (juce::Thread::Priority::low))
    {
        const juce::ScopedLock sl (lock);
        ok = false;
        result = {};
        triggerAsyncUpdate();
    }
}

void Checker::cancelRequest()
{
    const juce::ScopedLock sl (requestLock);
    if (openRequest != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (openRequest));
}

// One exchange without following redirects (fetch follows them, so none leaves https),
// through libcurl's multi interface: the wait for the network can be woken from another
// thread, so closing never waits for the connection time-out, and no signal is used.
Checker::Response Checker::fetchOnce (const juce::URL& url, int timeLeftMs)
{
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = curl_slist_append (nullptr, "Accept: application/json");
    Transfer transfer;
    const auto address = url.toString (true);

    Response response;
    if (easy != nullptr && multi != nullptr && headers != nullptr)
    {
        curl_easy_setopt (easy, CURLOPT_URL, address.toRawUTF8());
        curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectionTimeoutMs);
        curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, stalledBytesPerSecond);
        curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, stalledSeconds);
        curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) timeLeftMs);
        curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
        // A name lookup runs on a thread of libcurl's own and nothing can interrupt it (a
        // silent name server holds it for many seconds). Ending the transfer would join that
        // thread, holding up closing and the overall limit; left detached instead, it frees
        // its own memory when the lookup returns.
        curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, receiveBody);
        curl_easy_setopt (easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, receiveHeader);
        curl_easy_setopt (easy, CURLOPT_HEADERDATA, &transfer);
        curl_multi_add_handle (multi, easy);

        {
            const juce::ScopedLock sl (requestLock);
            openRequest = threadShouldExit() ? nullptr : multi;
        }

        int running = openRequest != nullptr ? 1 : 0;
        CURLcode outcome = CURLE_ABORTED_BY_CALLBACK;
        while (running > 0 && ! threadShouldExit())
        {
            if (curl_multi_perform (multi, &running) != CURLM_OK)
                break;
            if (running > 0)
                curl_multi_poll (multi, nullptr, 0, 1000, nullptr);
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read (multi, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                outcome = message->data.result;

        {
            const juce::ScopedLock sl (requestLock);
            openRequest = nullptr;
        }
        curl_multi_remove_handle (multi, easy);

        long status = 0;
        if (outcome == CURLE_OK && ! threadShouldExit())
        {
            curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
            response.status = (int) status;
            if (isRedirect (response.status))
                response.location = transfer.location;
            // Bytes that are not UTF-8 are an answer, just not one that holds a release.
            if (response.status == 200)
                response.body = juce::CharPointer_UTF8::isValidString (static_cast<const char*> (transfer.body.getData()),
                                                                       (int) transfer.body.getDataSize())
                                    ? transfer.body.toUTF8()
                                    : juce::String ("not UTF-8");
        }
    }

    curl_slist_free_all (headers);
    if (multi != nullptr)
        curl_multi_cleanup (multi);
    if (easy != nullptr)
        curl_easy_cleanup (easy);
    return response;
}

Checker::Response Checker::fetch()
{
    if (! endpointAllowed (endpoint.url, endpoint.allowLoopbackHttp))
        return {};

    // One limit for the whole check: a chain of slow redirects ends in time too.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;
    auto url = endpoint.url.toString (true);
    for (int hop = 0; hop <= maxRedirects && ! threadShouldExit(); ++hop)
    {
        const auto timeLeft = (int) (deadline - juce::Time::getMillisecondCounterHiRes());
        if (timeLeft <= 0)
            break;
        auto response = fetchOnce (juce::URL (url), timeLeft);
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
