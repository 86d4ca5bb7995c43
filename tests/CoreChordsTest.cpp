/*
 * Checks the chord table as data: the shape of every row, the order of the families, and that the
 * chord parameter offers the same names in the same order. A chord is stored as a row index, so
 * moving a row would change what saved values mean.
 */
#include <gtest/gtest.h>

#include "core/Chords.h"
#include "core/Params.h"


TEST (ChordVocabulary, FortyTwoRowsWellFormed)
{
    const auto& types = mlx::chordTypes();
    ASSERT_EQ (types.size(), 42u);
    for (const auto& c : types)
    {
        SCOPED_TRACE (c.longName);
        ASSERT_NE (c.shortName, nullptr);
        ASSERT_NE (c.longName, nullptr);
        EXPECT_GE (c.count, 3);
        EXPECT_LE (c.count, 6);
        EXPECT_EQ (c.intervals[0], 0);
        for (int i = 1; i < c.count; ++i)
            EXPECT_GT (c.intervals[i], c.intervals[i - 1]);
        // Slots past the chord's own notes must stay zero.
        for (int i = c.count; i < 6; ++i)
            EXPECT_EQ (c.intervals[i], 0);
        EXPECT_LE (c.intervals[c.count - 1], 21);
    }
    EXPECT_STREQ (types[18].shortName, "");
    EXPECT_STREQ (types[18].longName, "Major");
    EXPECT_STREQ (types[1].shortName, "m9");
    EXPECT_STREQ (types[32].shortName, "deep m9");
    EXPECT_EQ (types[34].intervals[4], 19);
    EXPECT_EQ (types[36].intervals[2], 12);
}

TEST (ChordVocabulary, FamiliesAreContiguousWithTheirBounds)
{
    const auto& types = mlx::chordTypes();
    // Each family runs from its entry up to the next; the final 42 closes the last one.
    const int firstRow[] = { 0, 11, 19, 24, 29, 37, 42 };
    for (int f = 0; f < 6; ++f)
        for (int row = firstRow[f]; row < firstRow[f + 1]; ++row)
            EXPECT_EQ (static_cast<int> (types[(size_t) row].family), f) << row;

    EXPECT_STREQ (mlx::familyLabel (mlx::Family::Dominant), "DOM");
    EXPECT_STREQ (mlx::familyLabel (mlx::Family::Colour), "COLOUR");
}

TEST (ChordVocabulary, ChordParameterChoicesAreTheLongNames)
{
    const auto& chord = mlx::specs()[0];
    ASSERT_EQ (chord.choices.size(), 42);
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ (chord.choices[i], juce::String (mlx::chordTypes()[(size_t) i].longName));
    // The default is index 1, the row with the short name m9.
    EXPECT_EQ (chord.choices[juce::roundToInt (chord.defaultValue)], "Minor 9");
}
