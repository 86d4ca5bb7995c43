#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/UpdateServer.h"
#include "updates/Checker.h"

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

using namespace mlx::updates;
using testing_support::pumpMessagesFor;
using testing_support::pumpMessagesUntil;

namespace
{
// How long closing a checker may take. A request's only work that nothing can interrupt is
// the TLS library reading the system's certificates as it starts a handshake: tens of
// milliseconds, over a second under AddressSanitizer or on a busy machine. Both are far
// below the network time-outs (5 s and more) that closing must never wait for.
constexpr double promptClosingMs = 2500.0;

struct Answer
{
    bool ok = false;
    Release release;
};

class UpdateChecker : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = std::make_unique<testing_support::UpdateServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { ASSERT_TRUE (server->isRunning()) << "python3 update server did not start"; }

    static std::unique_ptr<Checker> checkerFor (const juce::String& path)
    {
        return std::make_unique<Checker> (Endpoint { server->url (path), true });
    }

    static std::unique_ptr<testing_support::UpdateServer> server;
};

std::unique_ptr<testing_support::UpdateServer> UpdateChecker::server;
} // namespace

// Every canned answer, asked at once so the table costs one round of waiting.
TEST_F (UpdateChecker, AnswersMapToOkAndRelease)
{
    struct Case
    {
        const char* path;
        bool ok;
        const char* version;
    };
    const Case cases[] = {
        { "/wp-json/twk/v1/latest", true, "1.0.5" },
        { "/missing", false, "" },           // a release in the body, but status 404
        { "/empty", false, "" },
        { "/blank", true, "" },              // white space is an answer without a release
        { "/not-json", true, "" },
        { "/not-object", true, "" },
        { "/bad-fields", true, "" },
        { "/huge", false, "" },              // a valid release past the size cap is not read
        { "/deep", true, "" },               // a valid release beside deep nesting is refused
        { "/nested-a-little", true, "1.0.5" },
        { "/redirect-http", false, "" },     // would give 1.0.5 if followed
        { "/redirect-relative", false, "" }, // resolves to plain http as well
        { "/binary", true, "" },             // bytes that are not UTF-8
    };

    std::vector<std::unique_ptr<Checker>> checkers;
    std::vector<std::optional<Answer>> answers (std::size (cases));
    std::vector<int> calls (std::size (cases), 0);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        checkers.push_back (checkerFor (cases[i].path));
        checkers.back()->check ([&, i] (bool ok, const Release& r) {
            ++calls[i];
            answers[i] = Answer { ok, r };
        });
    }

    const bool all = pumpMessagesUntil ([&] {
        for (auto& a : answers)
            if (! a)
                return false;
        return true;
    }, 15000);
    ASSERT_TRUE (all);
    pumpMessagesFor (50);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].path);
        EXPECT_EQ (calls[i], 1);
        EXPECT_EQ (answers[i]->ok, cases[i].ok);
        EXPECT_EQ (answers[i]->release.version, cases[i].version);
    }

    const auto& full = answers[0]->release;
    EXPECT_EQ (full.page, "https://tarnwick.com/marlock");
    EXPECT_EQ (full.mac, "https://tarnwick.com/dl/Marlock-1.0.5.dmg");
    EXPECT_EQ (full.windows, "https://tarnwick.com/dl/Marlock-1.0.5.exe");

    // bad fields are emptied one by one; the capital-scheme link with spaces around survives
    const auto& bad = answers[6]->release;
    EXPECT_EQ (bad.page, "");
    EXPECT_EQ (bad.mac, "");
    EXPECT_EQ (bad.windows, "HTTPS://tarnwick.com/w.exe");
}

TEST_F (UpdateChecker, PlainHttpNeedsTheTestSeam)
{
    Checker strict (Endpoint { server->url ("/wp-json/twk/v1/latest"), false });
    std::optional<Answer> answer;
    strict.check ([&] (bool ok, const Release& r) { answer = Answer { ok, r }; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answer.has_value(); }, 10000));
    EXPECT_FALSE (answer->ok);
    EXPECT_EQ (answer->release.version, "");
}

TEST_F (UpdateChecker, NoConnectionIsNoAnswer)
{
    // a port nobody listens on: bind one, learn its number, let it go
    juce::StreamingSocket probe;
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const int freePort = probe.getBoundPort();
    probe.close();

    Checker checker (Endpoint { juce::URL ("http://127.0.0.1:" + juce::String (freePort) + "/x"), true });
    std::optional<Answer> answer;
    checker.check ([&] (bool ok, const Release& r) { answer = Answer { ok, r }; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answer.has_value(); }, 10000));
    EXPECT_FALSE (answer->ok);
}

TEST_F (UpdateChecker, CallbacksAnsweredOnceInOrderAndNoneLost)
{
    auto checker = checkerFor ("/wp-json/twk/v1/latest");
    std::vector<int> order;
    std::vector<juce::String> versions;

    // Two checks while one request runs: both answered by it, once each, in order.
    // The first callback asks again from inside the delivery: that one needs a new
    // request and must not be lost while the finished thread is still returning.
    checker->check ([&] (bool, const Release& r) {
        order.push_back (1);
        versions.push_back (r.version);
        checker->check ([&] (bool ok, const Release& again) {
            order.push_back (3);
            versions.push_back (ok ? again.version : "failed");
        });
    });
    checker->check ([&] (bool, const Release& r) {
        order.push_back (2);
        versions.push_back (r.version);
    });
    checker->check (nullptr); // an empty callback is skipped

    ASSERT_TRUE (pumpMessagesUntil ([&] { return order.size() >= 3; }, 10000));
    pumpMessagesFor (300);
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (versions, (std::vector<juce::String> { "1.0.5", "1.0.5", "1.0.5" }));

    // and the checker can be asked again later, any number of times
    for (int round = 0; round < 5; ++round)
    {
        int calls = 0;
        checker->check ([&] (bool ok, const Release&) { calls += ok ? 1 : 100; });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return calls > 0; }, 10000));
        pumpMessagesFor (20);
        EXPECT_EQ (calls, 1);
    }
}

TEST_F (UpdateChecker, DestructionCancelsASlowRequestPromptly)
{
    // "/slow" sends its headers and then drips a byte every 250 ms; "/stall" never
    // answers; the bare socket accepts but never starts TLS, so the request waits in
    // the handshake for the whole connection time-out. Each would keep the thread busy
    // for 5 s or more.
    juce::StreamingSocket silent;
    ASSERT_TRUE (silent.createListener (0, "127.0.0.1"));
    const Endpoint endpoints[] = {
        { server->url ("/slow"), true },
        { server->url ("/stall"), true },
        { juce::URL ("https://127.0.0.1:" + juce::String (silent.getBoundPort()) + "/x"), false },
    };

    for (const auto& endpoint : endpoints)
    {
        SCOPED_TRACE (endpoint.url.toString (true));
        auto checker = std::make_unique<Checker> (endpoint);
        bool called = false;
        checker->check ([&] (bool, const Release&) { called = true; });
        pumpMessagesFor (400); // well into the request

        const auto start = juce::Time::getMillisecondCounterHiRes();
        checker.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, promptClosingMs);

        pumpMessagesFor (20);
        EXPECT_FALSE (called); // an abandoned request delivers nothing
    }
}

// A server that accepts and then sends nothing, or a byte a second, ends in "no answer"
// once the transfer has stayed below 100 bytes a second for 5 s; and a check asked
// for afterwards is answered by a request of its own.
TEST_F (UpdateChecker, AStalledOrTricklingAnswerEndsInNoAnswer)
{
    const auto stallFirst = "/stall-first/" + juce::Uuid().toString();
    const juce::String paths[] = { "/stall", "/trickle", stallFirst };

    std::vector<std::unique_ptr<Checker>> checkers;
    std::vector<std::optional<Answer>> answers (std::size (paths));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (size_t i = 0; i < std::size (paths); ++i)
    {
        checkers.push_back (checkerFor (paths[i]));
        checkers.back()->check ([&answers, i] (bool ok, const Release& r) { answers[i] = Answer { ok, r }; });
    }

    const auto allAnswered = [&] {
        return std::all_of (answers.begin(), answers.end(), [] (const auto& a) { return a.has_value(); });
    };
    ASSERT_TRUE (pumpMessagesUntil (allAnswered, 15000)) << "a stalled request was never answered";
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 4500.0); // not before the 5 s are up
    for (size_t i = 0; i < std::size (paths); ++i)
    {
        SCOPED_TRACE (paths[i]);
        EXPECT_FALSE (answers[i]->ok);
        EXPECT_TRUE (answers[i]->release.version.isEmpty());
    }

    // The next check goes out again and gets the release.
    std::optional<Answer> next;
    checkers.back()->check ([&] (bool ok, const Release& r) { next = Answer { ok, r }; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return next.has_value(); }, 10000));
    EXPECT_TRUE (next->ok);
    EXPECT_EQ (next->release.version, "1.0.5");
}

// An answer that keeps coming fast enough never counts as stalled: the overall limit
// ends it (30 s in the app, shortened here).
TEST_F (UpdateChecker, AnAnswerThatNeverEndsIsCutAtTheOverallLimit)
{
    Checker checker (Endpoint { server->url ("/steady"), true }, 1500);
    std::optional<Answer> answer;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    checker.check ([&] (bool ok, const Release& r) { answer = Answer { ok, r }; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answer.has_value(); }, 10000));
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_GE (took, 1400.0);
    EXPECT_LT (took, 4500.0); // before the stall rule could have ended it
    EXPECT_FALSE (answer->ok);
}

// A host that owns the process's signals must keep them: requests and their
// cancellation leave every signal's handling as it was.
TEST_F (UpdateChecker, LeavesEverySignalHandlerAlone)
{
    const auto handlers = [] {
        std::vector<void*> h;
        for (int sig = 1; sig < NSIG; ++sig)
        {
            struct sigaction current {};
            sigaction (sig, nullptr, &current);
            h.push_back (reinterpret_cast<void*> (current.sa_handler));
        }
        return h;
    };
    const auto before = handlers();

    auto answered = checkerFor ("/wp-json/twk/v1/latest");
    std::optional<Answer> answer;
    answered->check ([&] (bool ok, const Release& r) { answer = Answer { ok, r }; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answer.has_value(); }, 10000));
    auto cancelled = checkerFor ("/stall");
    cancelled->check ([] (bool, const Release&) {});
    pumpMessagesFor (200);
    cancelled.reset();

    EXPECT_EQ (handlers(), before);
}

// A build without an update host has no endpoint: a check is answered "no answer" at
// once, and nothing goes out.
TEST (UpdateCheckerOff, WithoutAnEndpointNothingIsAsked)
{
    Checker checker ((Endpoint {}));
    std::optional<Answer> answer;
    checker.check ([&] (bool ok, const Release& r) { answer = Answer { ok, r }; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answer.has_value(); }, 5000));
    EXPECT_FALSE (answer->ok);
    EXPECT_TRUE (answer->release.version.isEmpty());
    EXPECT_TRUE (updateChecksEnabled()); // this build names its host
}

TEST (UpdateCheckerShared, OnePerProcess)
{
    juce::SharedResourcePointer<Checker> a, b;
    EXPECT_EQ (&a.get(), &b.get());
}
