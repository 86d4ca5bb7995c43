#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/UpdateServer.h"
#include "updates/Checker.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// tests/lookup's probe, started with the slow getaddrinfo preloaded; what it printed and
// how it ended.
class LookupProbe
{
public:
    explicit LookupProbe (std::vector<std::string> args)
    {
        args.insert (args.begin(), MARLOCK_LOOKUP_PROBE);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        std::vector<std::string> env;
        std::string preload = std::string ("LD_PRELOAD=") + MARLOCK_SLOW_LOOKUP;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "LD_PRELOAD=", 11) == 0)
                preload += std::string (":") + (*e + 11);
            else
                env.emplace_back (*e);
        env.push_back (preload);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        int out[2] = { -1, -1 };
        if (::pipe2 (out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (out[1]);
        output = out[0];
    }

    ~LookupProbe() { finish (0); }

    struct Ending
    {
        int exitCode = -1; // -1: did not exit by itself
        int signal = 0;    // the signal that ended it, if one did
        juce::StringPairArray figures;
        juce::String text;
        double figure (const char* name) const { return figures.getValue (name, "-1").getDoubleValue(); }
    };

    // Reads the probe's output to its end and reaps it; a probe still running after
    // timeoutMs is killed (and counts as not having exited).
    Ending finish (int timeoutMs)
    {
        Ending ending;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        bool killed = false;
        while (output >= 0)
        {
            const auto left = (int) (deadline - juce::Time::getMillisecondCounterHiRes());
            pollfd p { output, POLLIN, 0 };
            if (left <= 0 || (::poll (&p, 1, left) == 0))
            {
                if (pid > 0 && ! killed)
                    ::kill (pid, SIGKILL);
                killed = true;
            }
            char buffer[512];
            const auto n = ::read (output, buffer, sizeof (buffer));
            if (n > 0)
                ending.text += juce::String (juce::CharPointer_UTF8 (buffer), (size_t) n);
            else if (n == 0 || errno != EINTR)
            {
                ::close (output);
                output = -1;
            }
        }
        if (pid > 0)
        {
            int status = 0;
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
            pid = -1;
            if (WIFEXITED (status) && ! killed)
                ending.exitCode = WEXITSTATUS (status);
            if (WIFSIGNALED (status))
                ending.signal = WTERMSIG (status);
        }
        for (const auto& line : juce::StringArray::fromLines (ending.text))
            if (line.contains ("="))
                ending.figures.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        return ending;
    }

private:
    pid_t pid = -1;
    int output = -1;
};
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

// A name lookup that never ends (a name server that does not answer: the C library waits
// 5 s a try, and nothing can interrupt it) holds up neither closing nor the answer. The
// probes run in processes of their own, with the lookup of their host made to hang for 20 s.
TEST (UpdateCheckerLookup, AHangingNameLookupHoldsUpNeitherClosingNorTheAnswer)
{
    LookupProbe closing ({ "close" });
    struct Case
    {
        int limitMs;        // the overall limit given
        double earliestMs;  // what ends the request: the limit, or the 5 s to connect
    };
    const Case cases[] = { { 3000, 2900.0 }, { Checker::overallLimitMs, 4900.0 } };
    std::vector<std::unique_ptr<LookupProbe>> answering;
    for (const auto& c : cases)
        answering.push_back (std::make_unique<LookupProbe> (std::vector<std::string> { "answer", std::to_string (c.limitMs) }));

    // Closing during the lookup ends the request at once, and the process then ends cleanly
    // with the lookup still hanging (no thread killed, nothing left behind).
    {
        const auto closed = closing.finish (90000);
        SCOPED_TRACE ("closing: " + closed.text);
        EXPECT_EQ (closed.signal, 0);
        EXPECT_EQ (closed.exitCode, 0);
        EXPECT_GE (closed.figure ("lookups"), 3.0);
        EXPECT_GE (closed.figure ("fastest_closing_ms"), 0.0);
        EXPECT_LT (closed.figure ("fastest_closing_ms"), 100.0);
        EXPECT_LT (closed.figure ("slowest_closing_ms"), promptClosingMs);
        EXPECT_EQ (closed.figure ("answered"), 0.0);
    }

    // "No answer" comes when the request's time is up, not when the lookup gives up.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto answered = answering[i]->finish (90000);
        SCOPED_TRACE ("limit " + juce::String (cases[i].limitMs) + " ms: " + answered.text);
        EXPECT_EQ (answered.signal, 0);
        EXPECT_EQ (answered.exitCode, 0);
        EXPECT_GE (answered.figure ("lookups"), 1.0);
        EXPECT_EQ (answered.figure ("ok"), 0.0);
        EXPECT_GE (answered.figure ("answer_ms"), cases[i].earliestMs);
        EXPECT_LT (answered.figure ("answer_ms"), juce::jmin (cases[i].limitMs, 5000) + 1000.0);
    }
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
