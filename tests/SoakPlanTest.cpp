// Before the X11 headers, whose None the test framework also names.
#include <gtest/gtest.h>

// The framework's X11 declarations: the test looks into its connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "soak/SoakAnswer.h"
#include "soak/SoakPlan.h"
#include "support/MessagePump.h"
#include "support/Paint.h"

#include <chrono>
#include <future>
#include <map>
#include <thread>

namespace
{
std::vector<soak::Action> actions (juce::int64 seed, int n)
{
    soak::Plan plan (seed);
    std::vector<soak::Action> out;
    for (int i = 0; i < n; ++i)
        out.push_back (plan.next());
    return out;
}
} // namespace

// A seed replays a run, and so does the log it wrote.
TEST (SoakPlan, ASeedOrItsLogGivesTheSameActions)
{
    const auto first = actions (7, 500), again = actions (7, 500), other = actions (8, 500);
    int differing = 0;
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (first[i].toLine(), again[i].toLine());
        differing += first[i].toLine() != other[i].toLine() ? 1 : 0;
        const auto read = soak::Action::fromLine (first[i].toLine());
        EXPECT_EQ (read.name, first[i].name);
        EXPECT_EQ (read.steps, first[i].steps) << first[i].toLine();
    }
    EXPECT_GT (differing, 400);
}

// Many openings of the browser, the save dialog and the gear menu, much sequencer
// editing, and every position on the canvas.
TEST (SoakPlan, LeansOnWhatOpensDialogsAndMenusAndStaysOnTheCanvas)
{
    const auto all = actions (1, 5000);
    std::map<juce::String, int> count;
    for (const auto& a : all)
    {
        ++count[a.name];
        for (const auto& step : a.steps)
        {
            const auto words = juce::StringArray::fromTokens (step, " ", "");
            if (words[0] != "move")
                continue;
            const auto x = words[1].getFloatValue(), y = words[2].getFloatValue();
            EXPECT_TRUE (x >= 0.0f && x <= 1400.0f && y >= 0.0f && y <= 900.0f) << a.toLine();
        }
        EXPECT_FALSE (a.toLine().fromFirstOccurrenceOf (": ", false, false).containsChar ('\n')) << a.toLine();
    }

    int sequencer = 0;
    for (const auto& [name, n] : count)
        sequencer += name.startsWith ("sequencer") ? n : 0;
    EXPECT_GT (count["open browser"], 250);
    EXPECT_GT (count["open save dialog"], 250);
    EXPECT_GT (count["gear menu"], 250);
    EXPECT_GT (count["browser row"], 250);
    EXPECT_GT (sequencer, 500);
}

namespace
{
// The soak's probe, from a connection of its own on another thread, as the soak probes
// the app from its own process.
std::future<bool> probe (::Window target, int timeoutMs)
{
    return std::async (std::launch::async, [target, timeoutMs] {
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;
        const auto source = XCreateWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, InputOnly, nullptr, 0,
                                           nullptr);
        const bool answered = soak::answerWithin (display, target, source, timeoutMs).answered;
        XDestroyWindow (display, source);
        XCloseDisplay (display);
        return answered;
    });
}

struct Offer
{
    ::Window target;
    Atom type;
};

// An offer to the window (Xlib forbids calls of its own in here).
Bool isOffer (Display*, XEvent* e, XPointer offer)
{
    const auto& o = *reinterpret_cast<const Offer*> (offer);
    return e->type == ClientMessage && e->xclient.window == o.target && e->xclient.message_type == o.type;
}

bool ready (const std::future<bool>& f)
{
    return f.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
}
} // namespace

// The probe tells a window whose message loop runs, however late it reads an offer, from
// one whose loop is stuck. The window is the framework's, in this process, answering
// through the message loop as the app's does.
TEST (SoakProbe, TellsAWindowThatAnswersFromOneThatIsStuck)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs a display";
    using testing_support::pumpMessagesUntil;

    juce::Component window;
    window.setBounds (0, 0, 60, 40);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_NE (window.getPeer(), nullptr);
    const auto target = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    testing_support::pumpMessagesFor (300);

    // A loop that runs answers at once.
    {
        auto answered = probe (target, 60000);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ready (answered); }, 60000));
        EXPECT_TRUE (answered.get());
        testing_support::pumpMessagesFor (300); // the offer's withdrawal
    }

    // The framework reads its X connection only when the socket turns readable. An Xlib
    // call of its own in between (a paint awaiting its picture's copy, a look at the
    // pointer) takes what has arrived into Xlib's queue, where it waits for the next
    // event from the server: here the offer is taken so before the loop runs again.
    {
        auto answered = probe (target, 60000);
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        Offer offer { target, XInternAtom (display, "XdndEnter", False) };
        bool queued = false;
        const auto end = juce::Time::getMillisecondCounter() + 30000;
        while (! queued && juce::Time::getMillisecondCounter() < end)
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            XEventsQueued (display, QueuedAfterReading);
            XEvent e {};
            if (XCheckIfEvent (display, &e, isOffer, reinterpret_cast<XPointer> (&offer)))
            {
                XPutBackEvent (display, &e);
                queued = true;
            }
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        ASSERT_TRUE (queued) << "the offer never came";
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ready (answered); }, 60000));
        EXPECT_TRUE (answered.get()) << "a window with an offer in Xlib's queue was taken for a stuck one";
    }

    // A loop that does not run never answers.
    {
        auto answered = probe (target, 3000);
        EXPECT_FALSE (answered.get());
        testing_support::pumpMessagesFor (300); // the offers it missed
    }
}
