/*
 * Checks the random pattern generator from two sides. The property tests run many seeds per style
 * and check lengths, ranges and shapes, so they tell which rule a pattern breaks. The draw-order
 * tests rebuild the pattern with raw juce::Random calls on the same seed and demand an equal
 * result and an equal next number, which pins the sequence of draws. A change to the order or
 * number of draws alters the pattern a seed gives and has to be made in the replay too.
 */
#include <gtest/gtest.h>

#include "support/Seeds.h"

#include "core/PatternGenerator.h"

#include <algorithm>
#include <set>

namespace Lane = mlx::Lane;

namespace
{
using mlx::Pattern;

// The bounds on how often a branch occurs are fractions of this number; with few seeds they would
// become unreliable.
constexpr int seeds = 400;

// A new generator is seeded for every call, so the result depends on the arguments alone. Styles
// outside 0 to 5 are let through on purpose, as some tests need them.
Pattern makePattern (int style, juce::int64 seed, bool minor, int* rate = nullptr)
{
    juce::Random r (spreadSeed (seed));
    int unused = -1;
    return mlx::generate (mlx::Style (style), r, minor, rate != nullptr ? rate : &unused);
}

// Looks at every stored step, also those past the lane's length, so a hit left over beyond the end
// shows up in the comparisons. The result is in ascending order.
std::vector<int> sounding (const Pattern::Lane& lane)
{
    std::vector<int> hits;
    for (int s = 0; s < mlx::maxSteps; ++s)
        if (lane.values[s] > 0.5f)
            hits.push_back (s);
    return hits;
}

// Values past the length count as well: two lanes that sound the same but differ in their unused
// steps are not equal.
bool sameLane (const Pattern::Lane& a, const Pattern::Lane& b)
{
    return a.length == b.length && std::equal (std::begin (a.values), std::end (a.values), std::begin (b.values));
}

// The note lane must be one of the progressions spread over `n` steps.
bool isProgressionFill (const Pattern::Lane& lane, bool minor)
{
    // The candidate is filled with the lane's own length, so a wrong length isn't noticed here;
    // callers check it separately.
    for (const auto& prog : mlx::progressions (minor))
    {
        Pattern p;
        mlx::fillProgression (p, prog, lane.length);
        if (sameLane (p.lanes[Lane::note], lane))
            return true;
    }
    return false;
}

bool within (float v, float lo, float hi) { return v >= lo && v <= hi; }

// A value is legal if legalLaneValue returns it unchanged, so the generator must already deliver
// values rounded and clamped as the lane wants them. Unused steps are held to this too.
void expectLegal (const Pattern& p, const std::string& where)
{
    for (int l = 0; l < mlx::numLanes; ++l)
    {
        const auto& lane = p.lanes[l];
        EXPECT_TRUE (lane.length >= 1 && lane.length <= 32) << where << " lane " << l;
        for (int s = 0; s < mlx::maxSteps; ++s)
            EXPECT_EQ (lane.values[s], mlx::legalLaneValue (l, lane.values[s])) << where << " lane " << l << " step " << s;
    }
    for (const float v : p.lanes[Lane::note].values)
        EXPECT_TRUE (within (v, -12.0f, 12.0f)) << where;
}

// Delay lane from a throw: values in centre +- spread, except at most `maxThrows` of 175..200.
void expectDelayThrows (const Pattern::Lane& lane, float lo, float hi, int maxThrows, const std::string& where)
{
    int thrown = 0;
    for (const float v : lane.values)
    {
        // Throws are told from ordinary values by size alone, so hi must stay below 175. Fewer
        // throws than maxThrows may be found, because two can land on the same step.
        if (v >= 175.0f)
            ++thrown;
        else
            EXPECT_TRUE (within (v, lo, hi)) << where << " delay " << v;
    }
    EXPECT_LE (thrown, maxThrows) << where;
}

void expectWalk (const Pattern::Lane& lane, float bound, float stepSize, const std::string& where)
{
    for (int s = 0; s < mlx::maxSteps; ++s)
    {
        // The clamp can only shorten a step, so the bound and the step size can be checked
        // independently. The first value has no predecessor in the lane and gets just the bound.
        EXPECT_TRUE (within (lane.values[s], -bound, bound)) << where;
        if (s > 0) // rounding may add up to one semitone to one step of the walk
        {
            EXPECT_LE (std::abs (lane.values[s] - lane.values[s - 1]), stepSize + 1.0f) << where;
        }
    }
}

// Both ends are included because values are rounded: 85 + 55 * u with u = 0.995 is 139.7 and is
// stored as 140.
void expectRange (const Pattern::Lane& lane, float lo, float hi, const std::string& where)
{
    for (const float v : lane.values)
        EXPECT_TRUE (within (v, lo, hi)) << where << " value " << v;
}
} // namespace

TEST (PatternGenerator, FillSpreadsProgressionOverItsSteps)
{
    Pattern p;
    mlx::fillProgression (p, { 0, -2 }, 16);
    EXPECT_EQ (p.lanes[Lane::note].length, 16);
    // Two chords over 16 steps get 8 steps each, and steps 16 to 31 must be 0.
    for (int s = 0; s < 32; ++s)
        EXPECT_EQ (p.lanes[Lane::note].values[s], s < 8 ? 0.0f : s < 16 ? -2.0f : 0.0f) << s;

    mlx::fillProgression (p, { 0, 5, 3, -2 }, 32);
    const float eighths[] { 0, 5, 3, -2 };
    for (int s = 0; s < 32; ++s)
        EXPECT_EQ (p.lanes[Lane::note].values[s], eighths[s / 8]) << s;

    // Five steps, two chords: two steps each, the last chord fills the rest.
    mlx::fillProgression (p, { 0, 7 }, 5);
    // 5 / 2 gives 2 steps per chord, and the odd fifth step goes to the last chord.
    const float expected[] { 0, 0, 7, 7, 7 };
    // The fill before this one left other values in steps 8 to 31, so the zeros expected from step
    // 5 on show that the unused part is cleared.
    for (int s = 0; s < 32; ++s)
        EXPECT_EQ (p.lanes[Lane::note].values[s], s < 5 ? expected[s] : 0.0f) << s;

    // Fewer steps than chords: one step each, the rest never reached.
    mlx::fillProgression (p, { 0, -2, -4, -2 }, 3);
    // 3 / 4 would be 0 steps per chord, so one step is the minimum.
    EXPECT_EQ (p.lanes[Lane::note].values[0], 0.0f);
    EXPECT_EQ (p.lanes[Lane::note].values[1], -2.0f);
    EXPECT_EQ (p.lanes[Lane::note].values[2], -4.0f);
}

TEST (PatternGenerator, ProgressionTablesStartOnTheRoot)
{
    // A progression is picked by a random index below the table's size, so adding or removing one
    // changes the patterns that existing seeds give.
    EXPECT_EQ (mlx::progressions (true).size(), 12u);
    EXPECT_EQ (mlx::progressions (false).size(), 10u);
    for (const bool minor : { true, false })
        for (const auto& prog : mlx::progressions (minor))
            EXPECT_EQ (prog.front(), 0);
}

TEST (PatternGenerator, EveryStyleGivesLegalPatternsAndItsRate)
{
    for (int style = -1; style <= 9; ++style)
        for (int seed = 0; seed < 60; ++seed)
        {
            // Starting at -1 makes a rate that was not written stand out.
            int rate = -1;
            const auto p = makePattern (style, seed, seed % 2 == 0, &rate);
            expectLegal (p, "style " + std::to_string (style));
            EXPECT_EQ (rate, style == 4 ? 4 : 2) << style;
        }
}

TEST (PatternGenerator, OutOfRangeStylesPlayAsStyleFive)
{
    for (int seed = 0; seed < 20; ++seed)
        for (const int style : { -1, 6, 9 })
            EXPECT_TRUE (makePattern (style, seed, true) == makePattern (5, seed, true)) << style;
}

TEST (PatternGenerator, SameRandomStateGivesSamePattern)
{
    // Each call has its own generator, so a difference would mean that state is kept between
    // calls.
    for (int style = 0; style < 6; ++style)
        EXPECT_TRUE (makePattern (style, 1234, false) == makePattern (style, 1234, false));
    // A generator that ignored its random source would pass the check above but not this one.
    EXPECT_FALSE (makePattern (5, 1, false) == makePattern (5, 2, false));
}

TEST (PatternGenerator, StyleZeroProperties)
{
    // A default pattern is the reference for lanes that a style leaves alone.
    const Pattern blank;
    int ghosts = 0, progressionsSeen = 0;
    for (int seed = 0; seed < seeds; ++seed)
    {
        const bool minor = seed % 2 == 1;
        const auto p = makePattern (0, seed, minor);
        const auto where = "seed " + std::to_string (seed);

        EXPECT_EQ (p.lanes[Lane::steps].length, 16);
        const auto hits = sounding (p.lanes[Lane::steps]);
        // The basic rhythms have two to five hits, and a ghost step may add a sixth.
        EXPECT_TRUE (hits.size() >= 2 && hits.size() <= 6) << where;

        EXPECT_TRUE (std::set<int> ({ 16, 3, 5, 6 }).count (p.lanes[Lane::length].length)) << where;
        for (const float v : p.lanes[Lane::length].values)
            EXPECT_TRUE (std::set<float> ({ 0.5f, 0.75f, 1.0f, 1.5f }).count (v)) << where;

        // The progression is optional in this style; without it the note lane must be exactly the
        // default one.
        if (! sameLane (p.lanes[Lane::note], blank.lanes[Lane::note]))
        {
            ++progressionsSeen;
            EXPECT_EQ (p.lanes[Lane::note].length, 32) << where;
            EXPECT_TRUE (isProgressionFill (p.lanes[Lane::note], minor)) << where;
        }

        EXPECT_TRUE (std::set<int> ({ 4, 8, 16 }).count (p.lanes[Lane::velocity].length)) << where;
        EXPECT_TRUE (std::set<int> ({ 3, 5, 7, 9 }).count (p.lanes[Lane::cutoff].length)) << where;
        expectWalk (p.lanes[Lane::cutoff], 14.0f, 7.0f, where);
        EXPECT_TRUE (std::set<int> ({ 3, 5, 6, 10 }).count (p.lanes[Lane::delay].length)) << where;
        expectDelayThrows (p.lanes[Lane::delay], 85.0f, 115.0f, 1, where);
        EXPECT_TRUE (std::set<int> ({ 5, 7, 12 }).count (p.lanes[Lane::reverb].length)) << where;
        expectRange (p.lanes[Lane::reverb], 85.0f, 140.0f, where);

        // Chance 100 everywhere except at most one quiet ghost step.
        EXPECT_EQ (p.lanes[Lane::chance].length, 16);
        for (int s = 0; s < 32; ++s)
        {
            if (p.lanes[Lane::chance].values[s] == 100.0f)
            {
                const float vel = p.lanes[Lane::velocity].values[s];
                // On the beat a step must be accented. Elsewhere the value itself tells the kind,
                // as accents start at 104 and plain steps end at 100; 101 to 103 fits neither and
                // fails.
                const bool accented = s % 4 == 0 ? true : vel >= 104.0f;
                EXPECT_TRUE (accented ? within (vel, 104.0f, 112.0f) : within (vel, 82.0f, 100.0f)) << where;
                continue;
            }
            // A ghost overwrites the velocity of its step, so the accent ranges don't apply to it.
            ++ghosts;
            EXPECT_TRUE (std::set<int> ({ 1, 5, 9, 13, 15 }).count (s)) << where;
            EXPECT_TRUE (within (p.lanes[Lane::chance].values[s], 35.0f, 60.0f)) << where;
            EXPECT_TRUE (within (p.lanes[Lane::velocity].values[s], 60.0f, 75.0f)) << where;
            EXPECT_EQ (p.lanes[Lane::steps].values[s], 1.0f) << where;
        }
    }
    // Both branches of the coins happen.
    EXPECT_GT (ghosts, seeds / 4);
    EXPECT_LT (ghosts, seeds * 3 / 4);
    EXPECT_GT (progressionsSeen, seeds / 5);
    EXPECT_LT (progressionsSeen, seeds / 2);
}

TEST (PatternGenerator, StyleOneProperties)
{
    const Pattern blank;
    std::set<int> noteLengths;
    for (int seed = 0; seed < seeds; ++seed)
    {
        const bool minor = seed % 3 != 0;
        const auto p = makePattern (1, seed, minor);
        const auto where = "seed " + std::to_string (seed);

        EXPECT_EQ (p.lanes[Lane::steps].length, 16);
        const auto hits = sounding (p.lanes[Lane::steps]);
        EXPECT_TRUE (hits.size() >= 3 && hits.size() <= 6) << where;
        for (const float v : p.lanes[Lane::length].values)
            EXPECT_TRUE (std::set<float> ({ 1.5f, 2.0f, 2.5f, 3.0f }).count (v)) << where;

        // Collected over all seeds so that the last check can show that both lengths really occur.
        noteLengths.insert (p.lanes[Lane::note].length);
        EXPECT_TRUE (isProgressionFill (p.lanes[Lane::note], minor)) << where;
        EXPECT_TRUE (p.lanes[Lane::note].length == 16 || p.lanes[Lane::note].length == 32) << where;

        for (int l : { 3, 4, 5, 6 })
            EXPECT_EQ (p.lanes[l].length, 16) << where;
        expectWalk (p.lanes[Lane::cutoff], 6.0f, 3.0f, where);
        expectDelayThrows (p.lanes[Lane::delay], 60.0f, 100.0f, 1, where);
        expectRange (p.lanes[Lane::reverb], 90.0f, 120.0f, where);
        EXPECT_TRUE (sameLane (p.lanes[Lane::chance], blank.lanes[Lane::chance])) << where;
    }
    EXPECT_EQ (noteLengths, (std::set<int> { 16, 32 }));
}

TEST (PatternGenerator, StyleTwoProperties)
{
    const std::set<int> spots { 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14 };
    std::set<int> stepLengths;
    int thrownTwice = 0;
    for (int seed = 0; seed < seeds; ++seed)
    {
        const auto p = makePattern (2, seed, true);
        const auto where = "seed " + std::to_string (seed);

        const int length = p.lanes[Lane::steps].length;
        stepLengths.insert (length);
        const auto hits = sounding (p.lanes[Lane::steps]);
        // Two to four spots are drawn, but repeats and spots beyond the lane's end add nothing, so
        // one hit is possible. If none is left, step 2 is used, which keeps the pattern from being
        // silent.
        EXPECT_TRUE (! hits.empty() && hits.size() <= 4) << where;
        for (const int h : hits)
        {
            EXPECT_LT (h, length) << where;
            EXPECT_TRUE (spots.count (h) || hits == std::vector<int> { 2 }) << where;
        }

        EXPECT_TRUE (std::set<int> ({ 16, 5, 7 }).count (p.lanes[Lane::length].length)) << where;
        for (const float v : p.lanes[Lane::length].values)
            EXPECT_TRUE (std::set<float> ({ 0.25f, 0.5f, 0.75f }).count (v)) << where;
        EXPECT_TRUE (std::set<int> ({ 3, 5, 7, 16 }).count (p.lanes[Lane::note].length)) << where;
        for (const float v : p.lanes[Lane::note].values)
            EXPECT_TRUE (std::set<float> ({ 0.0f, 7.0f, 12.0f, -12.0f, 5.0f }).count (v)) << where;
        EXPECT_TRUE (std::set<int> ({ 5, 6, 16 }).count (p.lanes[Lane::velocity].length)) << where;
        expectRange (p.lanes[Lane::velocity], 70.0f, 122.0f, where);
        expectWalk (p.lanes[Lane::cutoff], 20.0f, 9.0f, where);
        EXPECT_TRUE (std::set<int> ({ 4, 6, 9 }).count (p.lanes[Lane::delay].length)) << where;
        expectDelayThrows (p.lanes[Lane::delay], 20.0f, 120.0f, 2, where);
        // Adds 1 for each pattern with two separate throws. Two throws may share a step, so this
        // can't be asked of every seed, only that it happens.
        thrownTwice += std::count_if (std::begin (p.lanes[Lane::delay].values), std::end (p.lanes[Lane::delay].values),
                                      [] (float v) { return v >= 175.0f; }) == 2;
        EXPECT_TRUE (p.lanes[Lane::reverb].length == 3 || p.lanes[Lane::reverb].length == 5) << where;
        expectRange (p.lanes[Lane::reverb], 50.0f, 160.0f, where);
        EXPECT_EQ (p.lanes[Lane::chance].length, 16);
        for (const float v : p.lanes[Lane::chance].values)
            EXPECT_TRUE (v == 100.0f || within (v, 55.0f, 85.0f)) << where;
    }
    EXPECT_EQ (stepLengths, (std::set<int> { 16, 12, 10, 14, 7, 15 }));
    EXPECT_GT (thrownTwice, 0);
}

TEST (PatternGenerator, StyleThreeProperties)
{
    const Pattern blank;
    const std::vector<std::pair<int, std::vector<int>>> shapes {
        { 16, { 0, 3, 6, 9, 12 } }, { 3, { 0 } }, { 16, { 2, 3, 6, 10, 11, 14 } }, { 5, { 0, 2 } }
    };
    std::set<size_t> shapesSeen;
    int ramps = 0;
    for (int seed = 0; seed < seeds; ++seed)
    {
        const auto p = makePattern (3, seed, false);
        const auto where = "seed " + std::to_string (seed);

        const auto hits = sounding (p.lanes[Lane::steps]);
        bool matched = false;
        for (size_t i = 0; i < shapes.size(); ++i)
        {
            // Two shapes have length 16, so length and hits must both match. The comma puts both
            // assignments under the if.
            if (shapes[i].first == p.lanes[Lane::steps].length && shapes[i].second == hits)
                matched = true, shapesSeen.insert (i);
        }
        EXPECT_TRUE (matched) << where;

        for (const float v : p.lanes[Lane::length].values)
            EXPECT_TRUE (std::set<float> ({ 0.5f, 0.75f, 1.0f }).count (v)) << where;

        const auto& note = p.lanes[Lane::note];
        EXPECT_TRUE (std::set<int> ({ 7, 16, 32 }).count (note.length)) << where;
        // Just the last step within the lane's length may carry a note offset; the unused steps
        // must be 0 as well.
        for (int s = 0; s < 32; ++s)
            EXPECT_TRUE (s == note.length - 1 || note.values[s] == 0.0f) << where;
        EXPECT_TRUE (std::set<float> ({ 0.0f, 7.0f, 12.0f }).count (note.values[note.length - 1])) << where;

        EXPECT_TRUE (p.lanes[Lane::velocity].length == 3 || p.lanes[Lane::velocity].length == 4) << where;
        // The length tells the two cutoff variants apart: the ramp keeps 16 steps, the walk has 7.
        if (p.lanes[Lane::cutoff].length == 16)
        {
            ++ramps;
            // The ramp is 32/15 per step from -16: step 15 gives 32 - 16 = 16, and step 16 starts
            // over. About 2.13 per step is enough for the values to keep rising after rounding.
            EXPECT_EQ (p.lanes[Lane::cutoff].values[0], -16.0f);
            EXPECT_EQ (p.lanes[Lane::cutoff].values[15], 16.0f);
            EXPECT_EQ (p.lanes[Lane::cutoff].values[16], -16.0f);
            for (int s = 1; s < 16; ++s)
                EXPECT_GT (p.lanes[Lane::cutoff].values[s], p.lanes[Lane::cutoff].values[s - 1]) << where;
        }
        else
        {
            EXPECT_EQ (p.lanes[Lane::cutoff].length, 7) << where;
            expectWalk (p.lanes[Lane::cutoff], 16.0f, 8.0f, where);
        }
        EXPECT_EQ (p.lanes[Lane::delay].length, 5);
        expectDelayThrows (p.lanes[Lane::delay], 70.0f, 110.0f, 1, where);
        expectRange (p.lanes[Lane::reverb], 70.0f, 120.0f, where);
        EXPECT_TRUE (sameLane (p.lanes[Lane::chance], blank.lanes[Lane::chance])) << where;
    }
    EXPECT_EQ (shapesSeen.size(), 4u);
    EXPECT_GT (ramps, seeds / 4);
}

TEST (PatternGenerator, StyleFourGatesEndBeforeTheNextOnset)
{
    const Pattern blank;
    std::set<int> shapesSeen;
    for (int seed = 0; seed < seeds; ++seed)
    {
        const bool minor = seed % 2 == 0;
        const auto p = makePattern (4, seed, minor);
        const auto where = "seed " + std::to_string (seed);
        const auto hits = sounding (p.lanes[Lane::steps]);
        const auto& gate = p.lanes[Lane::length];
        // Gate and step lanes must have one length, or they would drift apart on repeat and gates
        // would meet the wrong onsets.
        EXPECT_EQ (gate.length, p.lanes[Lane::steps].length) << where;

        if (hits == std::vector<int> { 0 })
        {
            shapesSeen.insert (0);
            EXPECT_EQ (gate.values[0], 7.75f);
        }
        else if (hits == std::vector<int> { 0, 4 })
        {
            shapesSeen.insert (1);
            EXPECT_EQ (gate.values[0], 3.75f);
            EXPECT_EQ (gate.values[4], 3.75f);
        }
        else if (hits == std::vector<int> { 0, 3, 6 })
        {
            shapesSeen.insert (2);
            EXPECT_EQ (gate.values[0], 2.75f);
            EXPECT_EQ (gate.values[3], 2.75f);
            EXPECT_EQ (gate.values[6], 1.75f);
        }
        else
        {
            // Anything not recognised above has to be the fourth shape, so an unknown rhythm fails
            // on the next check.
            shapesSeen.insert (3);
            EXPECT_EQ (hits, (std::vector<int> { 0, 10 })) << where;
            EXPECT_EQ (p.lanes[Lane::steps].length, 16);
            EXPECT_EQ (gate.values[0], 9.75f);
            EXPECT_EQ (gate.values[10], 5.75f);
        }
        // Each gate ends a quarter step before the lane's next onset.
        for (size_t i = 0; i < hits.size(); ++i)
        {
            // After the last hit the lane repeats, and each shape starts on step 0, so the lane's
            // length is the next onset. For hits 0 and 10 in 16 steps this gives 10 - 0.25 = 9.75
            // and 16 - 10 - 0.25 = 5.75. Quarters are exact in a float, so exact comparison works.
            const int next = i + 1 < hits.size() ? hits[i + 1] : p.lanes[Lane::steps].length;
            EXPECT_EQ (gate.values[hits[i]], (float) (next - hits[i]) - 0.25f) << where;
        }

        EXPECT_EQ (p.lanes[Lane::note].length, 32);
        EXPECT_TRUE (isProgressionFill (p.lanes[Lane::note], minor)) << where;
        expectRange (p.lanes[Lane::velocity], 92.0f, 110.0f, where);
        EXPECT_EQ (p.lanes[Lane::cutoff].length, 32);
        expectWalk (p.lanes[Lane::cutoff], 6.0f, 2.0f, where);
        expectRange (p.lanes[Lane::delay], 60.0f, 100.0f, where);
        expectRange (p.lanes[Lane::reverb], 110.0f, 160.0f, where);
        EXPECT_TRUE (sameLane (p.lanes[Lane::chance], blank.lanes[Lane::chance])) << where;
    }
    EXPECT_EQ (shapesSeen.size(), 4u);
}

TEST (PatternGenerator, StyleFiveProperties)
{
    const Pattern blank;
    const std::vector<std::vector<int>> rhythms {
        { 0, 3, 6, 8, 11, 14 }, { 2, 4, 6, 10, 12, 14 }, { 0, 3, 6, 10, 12 },
        { 1, 3, 6, 9, 11, 14 }, { 0, 2, 6, 8, 10, 14 },
    };
    for (int seed = 0; seed < seeds; ++seed)
    {
        const bool minor = seed % 2 == 0;
        const auto p = makePattern (5, seed, minor);
        const auto where = "seed " + std::to_string (seed);
        EXPECT_EQ (p.lanes[Lane::steps].length, 16);
        // The whole rhythm must be one of the table's; a subset or a mixture doesn't count.
        EXPECT_NE (std::find (rhythms.begin(), rhythms.end(), sounding (p.lanes[Lane::steps])), rhythms.end()) << where;
        for (const float v : p.lanes[Lane::length].values)
            EXPECT_TRUE (std::set<float> ({ 0.75f, 1.0f, 1.5f }).count (v)) << where;
        EXPECT_TRUE (isProgressionFill (p.lanes[Lane::note], minor)) << where;
        // Every fourth step is an accent, so it must lie in the upper band, while the check after
        // it allows the full span for the others.
        for (int s = 0; s < 32; s += 4)
            EXPECT_TRUE (within (p.lanes[Lane::velocity].values[s], 112.0f, 120.0f)) << where;
        expectRange (p.lanes[Lane::velocity], 86.0f, 120.0f, where);
        expectWalk (p.lanes[Lane::cutoff], 8.0f, 4.0f, where);
        expectRange (p.lanes[Lane::delay], 50.0f, 90.0f, where);
        expectRange (p.lanes[Lane::reverb], 70.0f, 100.0f, where);
        EXPECT_TRUE (sameLane (p.lanes[Lane::chance], blank.lanes[Lane::chance])) << where;
    }
}

// Draw by draw, straight from the recipes, on a second generator with the same seed.
TEST (PatternGenerator, StyleFourDrawOrder)
{
    for (int seed = 0; seed < 50; ++seed)
    {
        juce::Random r (spreadSeed (seed));
        Pattern expected;
        // One draw selects the length, the gate and the onsets together, so the three tables must
        // stay in the same order.
        const int shape = r.nextInt (4);
        const int lengths[] { 8, 8, 8, 16 };
        const float gates[] { 7.75f, 3.75f, 2.75f, 9.75f };
        const std::vector<int> onsets[] { { 0 }, { 0, 4 }, { 0, 3, 6 }, { 0, 10 } };
        expected.lanes[Lane::steps].length = expected.lanes[Lane::length].length = lengths[shape];
        for (int s = 0; s < 32; ++s)
        {
            expected.lanes[Lane::steps].values[s] = 0.0f;
            // The gate value goes to every step, not just the hits; the comparison at the end
            // covers silent steps too.
            expected.lanes[Lane::length].values[s] = gates[shape];
        }
        for (const int s : onsets[shape])
            expected.lanes[Lane::steps].values[s] = 1.0f;
        // The last hit is 2 steps from the end of the 8, the others 3 steps from their next, hence
        // 2 - 0.25.
        if (shape == 2)
            expected.lanes[Lane::length].values[6] = 1.75f;
        if (shape == 3)
            expected.lanes[Lane::length].values[10] = 5.75f;

        const auto& progs = mlx::progressions (true);
        const auto& prog = progs[(size_t) r.nextInt ((int) progs.size())];
        mlx::fillProgression (expected, prog, 32);
        for (auto& v : expected.lanes[Lane::velocity].values)
            v = std::round (92.0f + 18.0f * r.nextFloat());
        expected.lanes[Lane::cutoff].length = 32;
        float w = 0.0f;
        for (auto& v : expected.lanes[Lane::cutoff].values)
        {
            // The walk carries on from the clamped but unrounded w. Feeding the rounded value back
            // would give other numbers after a few steps.
            w = juce::jlimit (-6.0f, 6.0f, w + 4.0f * r.nextFloat() - 2.0f);
            v = std::round (w);
        }
        for (auto& v : expected.lanes[Lane::delay].values)
            v = std::round (60.0f + 40.0f * r.nextFloat());
        for (auto& v : expected.lanes[Lane::reverb].values)
            v = std::round (110.0f + 50.0f * r.nextFloat());

        // Reads one number past the end of the recipe. A superfluous draw at the end of generate
        // leaves the pattern equal, and only this comparison reveals it.
        const auto nextExpected = r.nextInt();
        juce::Random mine (spreadSeed (seed));
        EXPECT_TRUE (mlx::generate (mlx::Style (4), mine, true, nullptr) == expected) << seed;
        EXPECT_EQ (mine.nextInt(), nextExpected) << "draw count differs, seed " << seed;
    }
}

TEST (PatternGenerator, StyleTwoDrawOrder)
{
    const int spots[] { 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14 };
    const float moves[] { 0, 0, 0, 0, 7, 12, -12, 5 };
    for (int seed = 0; seed < 50; ++seed)
    {
        juce::Random r (spreadSeed (seed));
        Pattern e;
        const int stepLengths[] { 16, 12, 10, 14, 7, 15 };
        e.lanes[Lane::steps].length = stepLengths[r.nextInt (6)];
        // Two to four draws follow. Each one is used up even if its spot is taken or too far out,
        // so the draws after it don't shift.
        const int hits = 2 + r.nextInt (3);
        for (auto& v : e.lanes[Lane::steps].values)
            v = 0.0f;
        bool any = false;
        for (int i = 0; i < hits; ++i)
            if (const int spot = spots[r.nextInt (11)]; spot < e.lanes[Lane::steps].length)
                e.lanes[Lane::steps].values[spot] = 1.0f, any = true;
        if (! any)
            e.lanes[Lane::steps].values[2] = 1.0f;

        const int gateLengths[] { 16, 5, 7 };
        e.lanes[Lane::length].length = gateLengths[r.nextInt (3)];
        // Repeated entries act as weights: 0.25 and 0.5 come up twice as often as 0.75.
        const float gates[] { 0.25f, 0.25f, 0.5f, 0.5f, 0.75f };
        for (auto& v : e.lanes[Lane::length].values)
            v = gates[r.nextInt (5)];

        const int noteLengths[] { 3, 5, 7, 16 };
        e.lanes[Lane::note].length = noteLengths[r.nextInt (4)];
        for (auto& v : e.lanes[Lane::note].values)
            v = moves[r.nextInt (8)];

        // The loop fills all 32 steps whatever length comes later, so the number of draws doesn't
        // depend on the length.
        for (auto& v : e.lanes[Lane::velocity].values) // values before the length
            v = std::round (70.0f + 52.0f * r.nextFloat());
        const int velLengths[] { 5, 6, 16 };
        e.lanes[Lane::velocity].length = velLengths[r.nextInt (3)];

        const int cutLengths[] { 5, 7, 11 };
        e.lanes[Lane::cutoff].length = cutLengths[r.nextInt (3)];
        float w = 0.0f;
        for (auto& v : e.lanes[Lane::cutoff].values)
        {
            w = juce::jlimit (-20.0f, 20.0f, w + 18.0f * r.nextFloat() - 9.0f);
            v = std::round (w);
        }

        const int delayLengths[] { 4, 6, 9 };
        e.lanes[Lane::delay].length = delayLengths[r.nextInt (3)];
        // The count is drawn before the base values, although it is used after them.
        const int count = 1 + r.nextInt (2);
        for (auto& v : e.lanes[Lane::delay].values)
            v = std::round (20.0f + 100.0f * r.nextFloat());
        for (int i = 0; i < count; ++i)
        {
            // The value is drawn before its position, and naming it keeps that order plain. The
            // position stays within the lane's length, so a throw can be heard, and a second one
            // may replace the first.
            const float v = std::round (175.0f + 25.0f * r.nextFloat());
            e.lanes[Lane::delay].values[r.nextInt (e.lanes[Lane::delay].length)] = v;
        }

        e.lanes[Lane::reverb].length = r.nextInt (2) == 0 ? 3 : 5;
        for (auto& v : e.lanes[Lane::reverb].values)
            v = std::round (50.0f + 110.0f * r.nextFloat());

        for (auto& v : e.lanes[Lane::chance].values)
        {
            // A step left at 100 costs one draw, any other two, so one wrong decision here shifts
            // everything that follows.
            if (r.nextFloat() < 0.7f)
                v = 100.0f;
            else
                v = std::round (55.0f + 30.0f * r.nextFloat());
        }

        const auto nextExpected = r.nextInt();
        juce::Random mine (spreadSeed (seed));
        EXPECT_TRUE (mlx::generate (mlx::Style (2), mine, false, nullptr) == e) << seed;
        EXPECT_EQ (mine.nextInt(), nextExpected) << "draw count differs, seed " << seed;
    }
}

namespace
{
// The shared building blocks, draw by draw on raw juce::Random calls.
struct Replay
{
    // The generator comes before the pattern because the test below initialises the struct by
    // position.
    juce::Random r;
    Pattern p;

    float u() { return r.nextFloat(); }
    // Takes exactly one draw, and the list must not be empty. Repeated entries raise a value's
    // chance, so they can't be merged.
    template <typename T>
    T pick (std::vector<T> list) { return list[(size_t) r.nextInt ((int) list.size())]; }

    void steps (int length, const std::vector<int>& hits)
    {
        p.lanes[Lane::steps].length = length;
        for (auto& v : p.lanes[Lane::steps].values)
            v = 0.0f;
        for (const int h : hits)
            p.lanes[Lane::steps].values[h] = 1.0f;
    }
    // Fills the velocity lane with accents from a to a + 8 and plain steps from n to n + 18; the
    // length is left to the caller.
    void accent (float a, float n)
    {
        for (int j = 0; j < 32; ++j)
        {
            // On every fourth step the || stops before the draw, so those 8 steps use one draw and
            // the other 24 use two, 56 in all. Drawing first and testing the step afterwards would
            // break the match.
            const bool acc = j % 4 == 0 || u() < 0.2f;
            const float x = u();
            p.lanes[Lane::velocity].values[j] = std::round (acc ? a + 8.0f * x : n + 18.0f * x);
        }
    }
    // s is the largest move per step and c the bound on either side. The move is 2 * s * u - s, so
    // s = 7 gives -7 up to just under 7.
    void walk (float s, float c)
    {
        float w = 0.0f;
        for (auto& v : p.lanes[Lane::cutoff].values)
        {
            w = juce::jlimit (-c, c, w + 2.0f * s * u() - s);
            v = std::round (w);
        }
    }
    // Writes ordinary values within centre +- spread to all 32 steps first, then puts the throws
    // on top. In the other order the throws would be lost.
    void throwDelay (int length, float centre, float spread, int count)
    {
        p.lanes[Lane::delay].length = length;
        for (auto& v : p.lanes[Lane::delay].values)
            v = std::round (centre - spread + 2.0f * spread * u());
        for (int i = 0; i < count; ++i)
        {
            const float v = std::round (175.0f + 25.0f * u());
            p.lanes[Lane::delay].values[r.nextInt (length)] = v;
        }
    }
    // Values run from a to a + b, so b is the width and not the upper end: 85 and 55 mean 85 to
    // 140.
    void values (int lane, float a, float b)
    {
        for (auto& v : p.lanes[lane].values)
            v = std::round (a + b * u());
    }
    void progression (bool minor, int n)
    {
        const auto& progs = mlx::progressions (minor);
        mlx::fillProgression (p, progs[(size_t) r.nextInt ((int) progs.size())], n);
    }
};

// The position in this table is what the draw selects, so entries must keep their order. Within an
// entry the order is free, as in the one ending in 11.
const std::vector<std::vector<int>> rhythms0 { { 2, 6, 10, 14 }, { 2, 6, 10, 14, 11 }, { 3, 6, 11, 14 },
                                               { 2, 7, 10, 13 }, { 2, 5, 10, 13 },     { 6, 14 },
                                               { 2, 6, 9, 14 },  { 2, 6, 10, 13, 15 }, { 3, 7, 10, 14 } };
const std::vector<std::vector<int>> rhythms1 { { 0, 3, 6, 10, 13 }, { 0, 3, 7, 10 },    { 2, 5, 8, 12, 14 },
                                               { 0, 6, 8, 14 },     { 3, 6, 10, 14 },   { 0, 3, 6, 8, 11, 14 },
                                               { 2, 6, 9, 12 },     { 0, 3, 6, 9, 12 }, { 0, 7, 10 } };

void replayStyle0 (Replay& x, bool minor)
{
    x.steps (16, x.pick (rhythms0));
    // The second draw happens only if the coin is false, so this line takes one draw or two.
    x.p.lanes[Lane::length].length = x.r.nextBool() ? 16 : x.pick<int> ({ 3, 5, 6 });
    for (auto& v : x.p.lanes[Lane::length].values)
        v = x.pick<float> ({ 0.5f, 0.75f, 0.75f, 1.0f, 1.0f, 1.5f });
    if (x.u() < 0.35f)
        x.progression (minor, 32);
    x.p.lanes[Lane::velocity].length = x.pick<int> ({ 4, 8, 16 });
    x.accent (104.0f, 82.0f);
    x.p.lanes[Lane::cutoff].length = x.pick<int> ({ 3, 5, 7, 9 });
    x.walk (7.0f, 14.0f);
    // The length is picked while the arguments are evaluated, so it is drawn before the values in
    // the lane.
    x.throwDelay (x.pick<int> ({ 3, 5, 6, 10 }), 100.0f, 15.0f, 1);
    x.p.lanes[Lane::reverb].length = x.pick<int> ({ 5, 7, 12 });
    x.values (6, 85.0f, 55.0f);
    // The ghost has to come last, because it overwrites the velocity that accent wrote. It may
    // also land on a step that is already a hit, such as 13 in { 2, 7, 10, 13 }, and then softens
    // it and adds none.
    if (x.r.nextBool())
    {
        const int pos = x.pick<int> ({ 1, 5, 9, 13, 15 });
        x.p.lanes[Lane::steps].values[pos] = 1.0f;
        x.p.lanes[Lane::chance].values[pos] = std::round (35.0f + 25.0f * x.u());
        x.p.lanes[Lane::velocity].values[pos] = std::round (60.0f + 15.0f * x.u());
    }
}

void replayStyle1 (Replay& x, bool minor)
{
    x.steps (16, x.pick (rhythms1));
    for (auto& v : x.p.lanes[Lane::length].values)
        v = x.pick<float> ({ 1.5f, 2.0f, 2.0f, 2.5f, 3.0f });
    // Written out instead of calling progression: the chords are drawn before the coin for the
    // length, but as an argument of that call the coin would be drawn first.
    const auto& progs = mlx::progressions (minor);
    const auto& prog = progs[(size_t) x.r.nextInt ((int) progs.size())];
    mlx::fillProgression (x.p, prog, x.r.nextBool() ? 32 : 16);
    x.accent (102.0f, 84.0f);
    x.walk (3.0f, 6.0f);
    // The coin comes before the draws inside throwDelay; on 0 the ordinary values are still drawn,
    // but no throw follows.
    const int count = x.r.nextBool() ? 1 : 0;
    x.throwDelay (16, 80.0f, 20.0f, count);
    x.values (6, 90.0f, 30.0f);
}

// This style uses no progression, so the major or minor flag has no name; it stays in the
// signature to fit the table of replays.
void replayStyle3 (Replay& x, bool)
{
    const std::vector<std::pair<int, std::vector<int>>> shapes {
        { 16, { 0, 3, 6, 9, 12 } }, { 3, { 0 } }, { 16, { 2, 3, 6, 10, 11, 14 } }, { 5, { 0, 2 } }
    };
    const auto shape = x.pick (shapes);
    x.steps (shape.first, shape.second);
    for (auto& v : x.p.lanes[Lane::length].values)
        v = x.pick<float> ({ 0.5f, 0.5f, 0.75f, 1.0f });
    auto& note = x.p.lanes[Lane::note];
    note.length = x.pick<int> ({ 7, 16, 32 });
    for (auto& v : note.values)
        v = 0.0f;
    // The second coin is tossed only if the first is true: half of the patterns keep 0, and a
    // quarter each get 12 or 7 on the last step.
    if (x.r.nextBool())
        note.values[note.length - 1] = x.r.nextBool() ? 12.0f : 7.0f;
    x.p.lanes[Lane::velocity].length = x.pick<int> ({ 3, 4 });
    x.accent (110.0f, 88.0f);
    // The ramp needs no random numbers, the walk takes 32, so the draws for the delay start at
    // different places in the sequence.
    if (x.r.nextBool())
    {
        for (int i = 0; i < 32; ++i)
            x.p.lanes[Lane::cutoff].values[i] = std::round ((float) (i % 16) * 32.0f / 15.0f - 16.0f);
    }
    else
    {
        x.p.lanes[Lane::cutoff].length = 7;
        x.walk (8.0f, 16.0f);
    }
    x.throwDelay (5, 90.0f, 20.0f, 1);
    x.values (6, 70.0f, 50.0f);
}

void replayStyle5 (Replay& x, bool minor)
{
    const std::vector<std::vector<int>> rhythms5 { { 0, 3, 6, 8, 11, 14 }, { 2, 4, 6, 10, 12, 14 }, { 0, 3, 6, 10, 12 },
                                                   { 1, 3, 6, 9, 11, 14 }, { 0, 2, 6, 8, 10, 14 } };
    x.steps (16, x.pick (rhythms5));
    for (auto& v : x.p.lanes[Lane::length].values)
        v = x.pick<float> ({ 0.75f, 1.0f, 1.0f, 1.5f });
    x.progression (minor, 32);
    x.accent (112.0f, 86.0f);
    x.walk (4.0f, 8.0f);
    // Lane 5 is the delay lane. This style gives it plain values without throws and leaves its
    // length alone.
    x.values (5, 50.0f, 40.0f);
    x.values (6, 70.0f, 30.0f);
}
} // namespace

TEST (PatternGenerator, StylesZeroOneThreeFiveDrawOrder)
{
    // Styles 2 and 4 are replayed in tests of their own above.
    const std::pair<int, void (*) (Replay&, bool)> replays[] { { 0, replayStyle0 }, { 1, replayStyle1 },
                                                               { 3, replayStyle3 }, { 5, replayStyle5 } };
    for (const auto& [style, replay] : replays)
        for (int seed = 0; seed < 60; ++seed)
        {
            const bool minor = seed % 2 == 0;
            Replay x { juce::Random (spreadSeed (seed)), {} };
            replay (x, minor);
            juce::Random mine (spreadSeed (seed));
            EXPECT_TRUE (mlx::generate (mlx::Style (style), mine, minor, nullptr) == x.p) << "style " << style << " seed " << seed;
            // Both generators step once past the end, so this holds only if they used the same
            // number of draws; equal patterns alone wouldn't prove that.
            EXPECT_EQ (mine.nextInt(), x.r.nextInt()) << "draw count differs, style " << style << " seed " << seed;
        }
}
