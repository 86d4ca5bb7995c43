/*
 * Checks the arithmetic behind the sequencer panel: where rows, columns and buttons lie, which
 * value a mouse height or a drag gives, and what wheel, fill, double and dice do. The functions
 * are called directly with plain numbers, so neither a view nor a processor takes part. The layout
 * cases pin the pixel positions, and the editing cases build on them by measuring their heights
 * from rowTop. Results are compared with hand-worked values or, where chance is involved, with a
 * second generator started from the same seed.
 */
#include <gtest/gtest.h>

#include "core/Chords.h"
#include "core/LaneRandomiser.h"
#include "window/SequencerEditing.h"
#include "window/SequencerLayout.h"
#include "support/ChordRows.h"

namespace Lane = mlx::Lane;

namespace
{
using testing_support::firstChordOf;
} // namespace

TEST (SequencerLayout, LaneRowsAndHitBands)
{
    EXPECT_FLOAT_EQ (seq::rowTop (0), 42.0f);
    EXPECT_FLOAT_EQ (seq::rowHeight (0), 32.0f);
    EXPECT_FLOAT_EQ (seq::rowTop (7), 227.0f);
    EXPECT_FLOAT_EQ (seq::rowHeight (3), 22.0f);

    // Row 0 ends at 74 and row 1 starts at 77, so their bands meet halfway, at 75.5. The outermost
    // bands reach 1.5 pixels beyond their rows, and a height exactly on a boundary belongs to what
    // lies below it.
    const std::pair<float, int> bands[] = { { 40.4f, -1 }, { 40.5f, 0 }, { 75.4f, 0 }, { 75.5f, 1 },
                                            { 100.4f, 1 }, { 100.5f, 2 }, { 225.5f, 7 }, { 250.4f, 7 },
                                            { 250.5f, -1 }, { -5.0f, -1 }, { 600.0f, -1 } };
    for (auto [y, lane] : bands)
        EXPECT_EQ (seq::laneAt (y), lane) << y;

    EXPECT_EQ (seq::lengthHandle (0), seq::Rect (78, 44, 40, 28));
    EXPECT_EQ (seq::lengthHandle (2), seq::Rect (78, 104, 40, 18));
    EXPECT_EQ (seq::dice (0), seq::Rect (122, 48, 20, 20));
    EXPECT_EQ (seq::dice (5), seq::Rect (122, 179, 18, 18));
    EXPECT_EQ (seq::labelBox (1), seq::Rect (12, 77, 64, 22));
}

TEST (SequencerLayout, StepColumns)
{
    // The area starts at x 144 and stops 12 pixels before the right edge: 1372 - 144 - 12 = 1216.
    // A view narrower than these margins gets width 0, not a negative one.
    const auto a = seq::stepAreaWidth (1372.0f);
    EXPECT_FLOAT_EQ (a, 1216.0f);
    EXPECT_FLOAT_EQ (a / 16.0f, 76.0f);
    EXPECT_FLOAT_EQ (seq::stepAreaWidth (100.0f), 0.0f);

    mlx::Pattern p;
    EXPECT_EQ (seq::visibleSteps (p), 16);
    // One lane longer than 16 is enough to switch the whole grid to 32 columns.
    p.lanes[Lane::reverb].length = 17;
    EXPECT_EQ (seq::visibleSteps (p), 32);

    // Columns are 76 wide from x 144; outside the area the nearest column counts.
    const std::pair<float, int> columns[] = { { 144.0f, 0 }, { 219.9f, 0 }, { 220.0f, 1 }, { 1359.9f, 15 },
                                              { 1500.0f, 15 }, { 100.0f, 0 }, { 10.0f, 0 } };
    for (auto [x, step] : columns)
        EXPECT_EQ (seq::stepAt (x, a, 16), step) << x;
    // With 32 steps a column is 38 wide, so 182 = 144 + 38 is the first x of column 1. An area of
    // width 0 must give column 0 and not divide by zero.
    EXPECT_EQ (seq::stepAt (182.0f, a, 32), 1);
    EXPECT_EQ (seq::stepAt (500.0f, 0.0f, 16), 0);

    // A cell is inset by 1.5 pixels at the sides and 2 at top and bottom: column 2 starts at 144 +
    // 2 * 76, is 76 - 3 = 73 wide, and a row of 22 leaves 18.
    EXPECT_EQ (seq::cell (3, 2, a, 16), seq::Rect (144 + 152 + 1.5f, 129, 73, 18));
    EXPECT_EQ (seq::cell (0, 0, a, 32), seq::Rect (145.5f, 44, 35, 28));
}

TEST (SequencerLayout, ControlRowAtTheStandardWidth)
{
    // CLEAR ends at 1292 + 70 = 1362, ten pixels from the right edge. From GENERATE on, the
    // buttons stand 6 pixels apart: 888 + 98 + 6 = 992.
    const auto row = seq::controlRow (1372, 266);
    using R = juce::Rectangle<int>;
    EXPECT_EQ (row.seqOn, R (148, 7, 92, 22));
    EXPECT_EQ (row.rate, R (286, 7, 78, 22));
    EXPECT_EQ (row.swing, R (418, 7, 70, 22));
    EXPECT_EQ (row.run, R (528, 7, 222, 22));
    EXPECT_EQ (row.root, R (796, 7, 70, 22));
    EXPECT_EQ (row.generate, R (888, 7, 98, 22));
    EXPECT_EQ (row.diceAll, R (992, 7, 86, 22));
    EXPECT_EQ (row.polyLengths, R (1084, 7, 112, 22));
    EXPECT_EQ (row.doubleLoop, R (1202, 7, 84, 22));
    EXPECT_EQ (row.clear, R (1292, 7, 70, 22));

    // A narrow view runs out of room from the left first; nothing gets a negative size.
    const auto narrow = seq::controlRow (500, 20);
    // At a height of 20 the controls shrink from 22 pixels to 8.
    EXPECT_EQ (narrow.seqOn, R (148, 7, 92, 8));
    EXPECT_EQ (narrow.swing, R (418, 7, 70, 8));
    EXPECT_EQ (narrow.run.getWidth(), 0);
    EXPECT_TRUE (narrow.clear.isEmpty() && narrow.generate.isEmpty());
    EXPECT_EQ (seq::controlRow (0, 0).root, R (10, 7, 0, 0));
}

TEST (SequencerEditing, ValueFromY)
{
    // The value scale covers 18 pixels, from 2 below the row's top (maximum) to 20 below it
    // (minimum). Heights beyond either end are clamped, so a press on the row's border still gives
    // a valid value.
    const auto top = seq::rowTop (Lane::velocity) + 2.0f;
    const auto bottom = seq::rowTop (Lane::velocity) + 20.0f;
    EXPECT_EQ (seq::valueFromY (Lane::velocity, top), 127.0f);
    EXPECT_EQ (seq::valueFromY (Lane::velocity, bottom), 1.0f);
    EXPECT_EQ (seq::valueFromY (Lane::velocity, top - 2.0f), 127.0f);
    EXPECT_EQ (seq::valueFromY (Lane::velocity, bottom + 3.0f), 1.0f);

    // The y at which the lane's straight scale gives v.
    const auto yOf = [] (int lane, float v) {
        const auto& info = mlx::laneInfo (lane);
        return seq::rowTop (lane) + 20.0f - 18.0f * (v - info.min) / (info.max - info.min);
    };
    // Delay and reverb snap to 100 and cutoff to 0 when the height comes close: 94.5 becomes 100,
    // but 93 stays. Outside the snap zone a value is rounded to a whole number, as 2.6 to 3 on
    // cutoff or 63.7 to 64 on velocity.
    const std::tuple<int, float, float> cases[] = {
        { 5, 95.0f, 100.0f }, { 5, 105.5f, 100.0f }, { 5, 93.0f, 93.0f }, { 6, 94.5f, 100.0f }, { 6, 107.0f, 107.0f },
        { 4, -2.0f, 0.0f },   { 4, 2.4f, 0.0f },     { 4, -3.0f, -3.0f }, { 4, 2.6f, 3.0f },    { 7, 49.6f, 50.0f },
        { 3, 63.7f, 64.0f },  { 7, 100.0f, 100.0f },
    };
    for (auto [lane, v, expected] : cases)
        EXPECT_EQ (seq::valueFromY (lane, yOf (lane, v)), expected) << lane << " " << v;
}

TEST (SequencerEditing, Drags)
{
    // Six pixels make one step, and the division drops the remainder towards zero: -11 pixels give
    // -1, where rounding down would give -2. The result stays within 1 and 32.
    const std::tuple<float, int, int> lengths[] = { { 16, 12, 18 }, { 16, 5, 16 }, { 16, -6, 15 }, { 16, -11, 15 },
                                                    { 30, 60, 32 }, { 2, -60, 1 } };
    for (auto [start, up, expected] : lengths)
        EXPECT_EQ (seq::draggedLength (start, up), expected) << start << " " << up;

    // Notes also move by one for six pixels, held within -24 and 24: 200 pixels would be 33.
    EXPECT_EQ (seq::draggedNote (0.0f, 30), 5.0f);
    EXPECT_EQ (seq::draggedNote (0.0f, 200), 24.0f);
    EXPECT_EQ (seq::draggedNote (0.0f, -11), -1.0f);
    EXPECT_EQ (seq::draggedNote (-20.0f, -60), -24.0f);

    // A gate length moves along a list of fixed lengths and not by equal amounts: 25 pixels up go
    // from 1 past 1.5 to 2, while 9 pixels are too few to leave 1.
    EXPECT_EQ (seq::draggedGate (1.0f, 25), 2.0f);
    EXPECT_EQ (seq::draggedGate (1.0f, -25), 0.5f);
    EXPECT_EQ (seq::draggedGate (1.0f, 9), 1.0f);
    EXPECT_EQ (seq::draggedGate (1.0f, 500), 16.0f);
    EXPECT_EQ (seq::draggedGate (1.0f, -500), 0.25f);

    // Ties go to the lower entry: 5 lies between 4 and 6.
    EXPECT_EQ (seq::nearestLengthIndex (5.0f), 7);
    EXPECT_EQ (seq::nearestLengthIndex (0.75f), 2);
    EXPECT_EQ (seq::nearestLengthIndex (100.0f), 11);
}

TEST (SequencerEditing, Wheel)
{
    // Gates ignore the wheel. Velocity moves by 4 a notch and cutoff by 1, clamped at the lane's
    // limits.
    EXPECT_EQ (seq::wheeled (Lane::steps, 1.0f, -1), 1.0f);
    EXPECT_EQ (seq::wheeled (Lane::steps, 0.0f, 1), 0.0f);
    EXPECT_EQ (seq::wheeled (Lane::velocity, 100.0f, 1), 104.0f);
    EXPECT_EQ (seq::wheeled (Lane::velocity, 125.0f, 1), 127.0f);
    EXPECT_EQ (seq::wheeled (Lane::velocity, 3.0f, -1), 1.0f);
    EXPECT_EQ (seq::wheeled (Lane::note, 24.0f, 1), 24.0f);
    EXPECT_EQ (seq::wheeled (Lane::cutoff, -5.0f, -1), -6.0f);
    EXPECT_EQ (seq::wheeled (Lane::delay, 198.0f, 1), 200.0f);
    EXPECT_EQ (seq::wheeled (Lane::chance, 2.0f, -1), 0.0f);
    EXPECT_EQ (seq::wheeled (Lane::length, 1.0f, 1), 1.5f);
    // 5 is not in the list, so the notch starts from the nearest entry, 4 because of the tie rule,
    // and lands on 6.
    EXPECT_EQ (seq::wheeled (Lane::length, 5.0f, 1), 6.0f);
    EXPECT_EQ (seq::wheeled (Lane::length, 16.0f, 1), 16.0f);
    EXPECT_EQ (seq::wheeled (Lane::length, 0.25f, -1), 0.25f);
}

TEST (SequencerEditing, FillCoversSkippedStepsInEitherDirection)
{
    mlx::Pattern p;
    // Both end steps are included, and the start may be the higher one, as in a drag to the left.
    seq::fill (p, Lane::velocity, 9, 4, 20.0f);
    for (int s = 0; s < 32; ++s)
        EXPECT_EQ (p.lanes[Lane::velocity].values[s], (s >= 4 && s <= 9) ? 20.0f : 100.0f) << s;
}

TEST (SequencerEditing, MinorFlagFollowsTheChordFamily)
{
    // Whatever is neither Major nor Dominant counts as minor, so Sus, Dub and Colour do too.
    EXPECT_TRUE (seq::minorChord ((float) firstChordOf (mlx::Family::Minor)));
    EXPECT_TRUE (seq::minorChord ((float) firstChordOf (mlx::Family::Sus)));
    EXPECT_TRUE (seq::minorChord ((float) firstChordOf (mlx::Family::Dub)));
    EXPECT_TRUE (seq::minorChord ((float) firstChordOf (mlx::Family::Colour)));
    EXPECT_FALSE (seq::minorChord ((float) firstChordOf (mlx::Family::Major)));
    EXPECT_FALSE (seq::minorChord ((float) firstChordOf (mlx::Family::Dominant)));

    // Out of range values take the nearest row.
    const auto& types = mlx::chordTypes();
    EXPECT_EQ (seq::minorChord (-4.0f), seq::minorChord (0.0f));
    EXPECT_EQ (seq::minorChord (1000.0f), types.back().family != mlx::Family::Major
                                              && types.back().family != mlx::Family::Dominant);
}

TEST (SequencerEditing, NextStyleNeverRepeats)
{
    juce::Random random (7);
    // -1 stands for no style yet, so the first draw may be any of the six.
    auto last = (mlx::Style) -1;
    int seen[6] {};
    for (int i = 0; i < 600; ++i)
    {
        const auto style = seq::nextStyle (random, last);
        ASSERT_GE ((int) style, 0);
        ASSERT_LT ((int) style, 6);
        ASSERT_NE (style, last);
        ++seen[(int) style];
        last = style;
    }
    // 600 draws over six styles average 100 each; the bound of 50 catches a style that is hardly
    // ever chosen.
    for (int count : seen)
        EXPECT_GT (count, 50);
}

TEST (SequencerEditing, DoubleAndDice)
{
    mlx::Pattern p;
    p.lanes[Lane::steps].length = 16;
    p.lanes[Lane::length].length = 12;
    p.lanes[Lane::note].length = 32;
    p.lanes[Lane::velocity].length = 1;
    for (int s = 0; s < 32; ++s)
    {
        // The ramp repeats after 16 steps but the lane loops after 12, so a copy with the wrong
        // period shows: step 12 holds 3.25 before doubling and must hold 0.25, the value of step
        // 0, after it.
        p.lanes[Lane::length].values[s] = (float) (s % 16) * 0.25f + 0.25f;
        p.lanes[Lane::note].values[s] = (float) (s - 16);
    }
    p.lanes[Lane::velocity].values[0] = 7.0f;
    const auto before = p;

    EXPECT_TRUE (seq::canDouble (p));
    seq::doubleLanes (p);
    EXPECT_EQ (p.lanes[Lane::steps].length, 32);
    EXPECT_EQ (p.lanes[Lane::length].length, 24);
    EXPECT_EQ (p.lanes[Lane::note].length, 32);
    EXPECT_EQ (p.lanes[Lane::velocity].length, 2);
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ (p.lanes[Lane::length].values[12 + s], before.lanes[Lane::length].values[s]);
    for (int s = 24; s < 32; ++s)
        EXPECT_EQ (p.lanes[Lane::length].values[s], before.lanes[Lane::length].values[s]); // beyond the new length: kept
    for (int s = 0; s < 32; ++s)
        EXPECT_EQ (p.lanes[Lane::note].values[s], before.lanes[Lane::note].values[s]);
    EXPECT_EQ (p.lanes[Lane::velocity].values[1], 7.0f);

    // Twice 17 would exceed the 32 steps a lane holds, so with every lane at 17 there is nothing
    // left to double.
    for (auto& lane : p.lanes)
        lane.length = 17;
    EXPECT_FALSE (seq::canDouble (p));

    // DICE ALL is the eight lane dice in order from one generator.
    juce::Random a (42), b (42);
    mlx::Pattern diced, expected;
    seq::diceAll (diced, a, true);
    for (int lane = 0; lane < 8; ++lane)
        mlx::randomizeLane (expected, lane, b, true);
    EXPECT_TRUE (diced == expected);
    // Equal next numbers show that both sides drew equally often, which comparing the patterns
    // alone would not prove.
    EXPECT_EQ (a.nextInt(), b.nextInt());
}
