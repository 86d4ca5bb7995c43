#include "soak/SoakPlan.h"

#include <gtest/gtest.h>

#include <map>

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
