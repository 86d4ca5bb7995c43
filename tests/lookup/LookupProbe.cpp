// Asks the update checker for a release from a host whose name lookup hangs (getaddrinfo
// preloaded from SlowLookup.c), and prints how it went, one "name=value" a line:
//
//   marlock_lookup_probe close            closing_ms: how long destroying the checker took
//                                         with the lookup under way, for each of three rounds,
//                                         then fastest_ and slowest_closing_ms; answered: 1 if
//                                         a closed checker still delivered an answer
//   marlock_lookup_probe answer [limit]   answer_ms and ok of the answer, with that overall
//                                         limit in ms (the app's own when not given)
//
// Both also print lookups: how many lookups of the host began. The process then ends with
// the lookup still hanging, as the app does when it quits during a check. Exit code 0
// when it got that far.
#include <juce_events/juce_events.h>

#include "support/MessagePump.h"
#include "updates/Checker.h"

#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using namespace mlx::updates;
using testing_support::pumpMessagesFor;
using testing_support::pumpMessagesUntil;

namespace
{
using Counter = int (*)();

void print (const char* name, double value)
{
    std::printf ("%s=%.1f\n", name, value);
    std::fflush (stdout);
}

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

constexpr int closingRounds = 3;
const Endpoint hangingHost { juce::URL ("https://" MARLOCK_SLOW_HOST "/wp-json/twk/v1/latest"), false };
} // namespace

int main (int argc, char** argv)
{
    // Without the preloaded lookup the name would go to the real name servers: never.
    const auto lookupsStarted = reinterpret_cast<Counter> (dlsym (RTLD_DEFAULT, "marlock_slow_lookups_started"));
    if (lookupsStarted == nullptr)
    {
        std::fprintf (stderr, "the slow getaddrinfo is not preloaded\n");
        return 3;
    }
    const bool closing = argc >= 2 && std::strcmp (argv[1], "close") == 0;
    const bool answering = argc >= 2 && std::strcmp (argv[1], "answer") == 0;
    if (! closing && ! answering)
    {
        std::fprintf (stderr, "usage: %s close | answer [limit ms]\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    if (closing)
    {
        // A few rounds, each with a lookup of its own, so that one closing held up by a
        // busy machine's scheduler is told apart from closing that waits for the lookup.
        double fastest = 1.0e9, slowest = 0.0;
        bool answered = false;
        for (int round = 1; round <= closingRounds; ++round)
        {
            auto checker = std::make_unique<Checker> (hangingHost);
            checker->check ([&] (bool, const Release&) { answered = true; });
            if (! pumpMessagesUntil ([&] { return lookupsStarted() >= round; }, 30000))
            {
                std::fprintf (stderr, "the lookup never began\n");
                return 4;
            }

            const auto start = now();
            checker.reset();
            const auto took = now() - start;
            print ("closing_ms", took);
            fastest = juce::jmin (fastest, took);
            slowest = juce::jmax (slowest, took);
        }
        print ("fastest_closing_ms", fastest);
        print ("slowest_closing_ms", slowest);
        pumpMessagesFor (50);
        print ("answered", answered ? 1 : 0);
    }
    else
    {
        const int limit = argc >= 3 ? std::atoi (argv[2]) : Checker::overallLimitMs;
        Checker checker (hangingHost, limit);
        std::optional<bool> ok;
        const auto start = now();
        checker.check ([&] (bool answerOk, const Release&) { ok = answerOk; });
        if (! pumpMessagesUntil ([&] { return ok.has_value(); }, 120000))
        {
            std::fprintf (stderr, "no answer within two minutes\n");
            return 4;
        }
        print ("answer_ms", now() - start);
        print ("ok", *ok ? 1 : 0);
    }

    print ("lookups", lookupsStarted());
    return 0;
}
