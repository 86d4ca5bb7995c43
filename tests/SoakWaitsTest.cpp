// The soak's answer probe measures how long the app kept it waiting and counts the offers
// it made again meanwhile; a wait past ten seconds fails the run, however often the
// offer was made again before the answer came.
#include <gtest/gtest.h>

#include "soak/SoakAnswer.h"
#include "soak/SoakWaits.h"
#include "support/Paint.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// A window on a connection of its own whose loop answers the probe's offers only `lateMs`
// after the first came: an app that was busy that long, then answers all it was offered.
class LateWindow
{
public:
    explicit LateWindow (int lateMs) : late (lateMs)
    {
        if (display == nullptr)
            return;
        window = XCreateWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, InputOnly, nullptr, 0, nullptr);
        XFlush (display);
        loop = std::thread ([this] { run(); });
    }

    ~LateWindow()
    {
        stop = true;
        if (loop.joinable())
            loop.join();
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    LateWindow (const LateWindow&) = delete;
    LateWindow& operator= (const LateWindow&) = delete;

    ::Window target() const { return window; }

private:
    void run()
    {
        const auto offerTypes = { XInternAtom (display, "XdndEnter", False), XInternAtom (display, "XdndPosition", False) };
        const auto status = XInternAtom (display, "XdndStatus", False);
        std::optional<Clock::time_point> firstOffer;
        std::vector<::Window> waiting; // the sources of the offers not answered yet
        while (! stop)
        {
            while (XPending (display) > 0)
            {
                XEvent e {};
                XNextEvent (display, &e);
                if (e.type == ClientMessage && std::find (offerTypes.begin(), offerTypes.end(), e.xclient.message_type) != offerTypes.end())
                {
                    firstOffer = firstOffer.value_or (Clock::now());
                    waiting.push_back ((::Window) e.xclient.data.l[0]);
                }
            }
            if (firstOffer && Clock::now() >= *firstOffer + std::chrono::milliseconds (late))
            {
                for (const auto source : waiting)
                {
                    XEvent e {};
                    e.xclient.type = ClientMessage;
                    e.xclient.window = source;
                    e.xclient.message_type = status;
                    e.xclient.format = 32;
                    e.xclient.data.l[0] = (long) window;
                    XSendEvent (display, source, False, NoEventMask, &e);
                }
                XFlush (display);
                waiting.clear();
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    const int late;
    Display* display = XOpenDisplay (nullptr);
    ::Window window = 0;
    std::atomic<bool> stop { false };
    std::thread loop;
};

// The soak's probe of `target`, from a connection of its own, as the soak probes the app.
soak::Answer probe (::Window target, int timeoutMs)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    const auto source = XCreateWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, InputOnly, nullptr, 0, nullptr);
    const auto answer = soak::answerWithin (display, target, source, timeoutMs);
    XDestroyWindow (display, source);
    XCloseDisplay (display);
    return answer;
}
} // namespace

// However late the answer, the probe tells how long it waited and how often it offered
// again; the run's tally keeps the longest wait and fails the one past ten seconds.
TEST (SoakWaits, TheProbeMeasuresALateAnswerAndTheRunFailsOnAWaitOverTenSeconds)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs a display";

    struct Case
    {
        int lateMs;
        bool fails;
    };
    soak::AnswerWaits waits;
    int longest = 0, offersAgain = 0;
    for (const auto& c : { Case { 0, false }, Case { 3000, false }, Case { soak::AnswerWaits::longestAllowedMs + 500, true } })
    {
        SCOPED_TRACE ("answered " + std::to_string (c.lateMs) + " ms late");
        const LateWindow window (c.lateMs);
        ASSERT_NE (window.target(), 0u);
        const auto answer = probe (window.target(), 60000);
        ASSERT_TRUE (answer.answered);
        EXPECT_GE (answer.waitedMs, c.lateMs);
        // An offer made again every offerAgainEveryMs while the app kept it waiting, never more often.
        EXPECT_GE (answer.offersAgain, c.lateMs / soak::offerAgainEveryMs - 1);
        EXPECT_LE (answer.offersAgain, answer.waitedMs / soak::offerAgainEveryMs);
        if (c.lateMs > soak::offerAgainEveryMs)
        {
            EXPECT_GT (answer.offersAgain, 0) << "the app kept the probe waiting " << answer.waitedMs << " ms";
        }

        const auto problem = waits.add (answer);
        EXPECT_EQ (problem.isNotEmpty(), c.fails) << problem;
        if (c.fails)
        {
            EXPECT_TRUE (problem.startsWith ("the app answered only after " + juce::String (answer.waitedMs / 1000.0, 2) + " s, "))
                << problem;
            EXPECT_TRUE (problem.contains ("its offer made again " + juce::String (answer.offersAgain) + " times")) << problem;
        }
        longest = std::max (longest, answer.waitedMs);
        offersAgain += answer.offersAgain;
    }
    EXPECT_EQ (waits.probes(), 3);
    EXPECT_EQ (waits.longestMs(), longest);
    EXPECT_EQ (waits.offersAgain(), offersAgain);
}

// What the run reports at its end, and where the limit lies.
TEST (SoakWaits, TheReportCountsOffersMadeAgainAndTheLongestWait)
{
    soak::AnswerWaits waits;
    EXPECT_EQ (waits.summary(), "0 answer probes; offers made again: 0 (in 0 probes); longest wait 0.00 s");

    const struct
    {
        soak::Answer answer;
        bool fails;
    } probes[] = {
        { { true, 40, 0 }, false },
        { { true, 2310, 1 }, false },
        { { true, soak::AnswerWaits::longestAllowedMs, 5 }, false },
        { { true, soak::AnswerWaits::longestAllowedMs + 1, 5 }, true },
        { { true, 120, 0 }, false },
    };
    for (const auto& p : probes)
        EXPECT_EQ (waits.add (p.answer).isNotEmpty(), p.fails) << p.answer.waitedMs << " ms";
    EXPECT_EQ (waits.summary(), "5 answer probes; offers made again: 11 (in 3 probes); longest wait 10.00 s");

    // A probe as the log tells it.
    EXPECT_EQ (soak::AnswerWaits::describe ({ true, 40, 0 }), "after 0.04 s");
    EXPECT_EQ (soak::AnswerWaits::describe ({ true, 2031, 1 }), "after 2.03 s, its offer made again once");
    EXPECT_EQ (soak::AnswerWaits::describe ({ true, 10001, 5 }), "after 10.00 s, its offer made again 5 times");
}
