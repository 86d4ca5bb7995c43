/*
 * Checks chord building against a table of expected notes, then plays one chord through a synth.
 * Each table row fills a shape, builds it on a root and compares the sounding notes and the
 * position of the added low root. The second test clamps bad chord types, then confirms that the
 * synth's recorded chord and its voice pool agree with the table's first row.
 */
#include "engine/ChordBuilder.h"
#include "support/SynthRig.h"

#include <gtest/gtest.h>

using testsupport::chordIndex;

namespace
{
struct ChordCase
{
    const char* chord;
    int root, voicing, inversion, octave, lowRoot;
    // Ascending, with any low root included.
    std::vector<int> notes;
    // -1 when no low root was added.
    int lowRootIndex;
};

// Only the first count entries belong to the chord, so comparing the copy checks the number of
// notes too.
std::vector<int> notesOf (const mlx::BuiltChord& c)
{
    return { c.notes.begin(), c.notes.begin() + c.count };
}
} // namespace

TEST (SynthChord, BuildsVoicingsInversionsOctavesAndLowRoots)
{
    // In the fourth row the inversion lifts 52 to 64, and the low root lands on 52, 12 below the
    // lifted root. DROP 2 turns 60, 63, 67, 70 into 48, 55, 63, 70: both 67 and 60 go down an
    // octave.
    const std::vector<ChordCase> cases {
        { "Minor 7", 52, 0, 0, 0, 1, { 40, 52, 55, 59, 62 }, 0 },
        { "Minor 7", 52, 0, 0, 0, 2, { 28, 52, 55, 59, 62 }, 0 },
        { "Minor 7", 28, 0, 0, 0, 1, { 28, 31, 35, 38 }, -1 },  // candidate raised to 28: not below
        { "Minor 7", 52, 0, 1, 0, 1, { 52, 55, 59, 62, 64 }, 0 },
        { "Minor 7", 52, 0, 0, 0, 7, { 28, 52, 55, 59, 62 }, 0 },  // above 2 acts as -2 OCT
        { "Power fifth", 60, 1, 0, 0, 0, { 60, 72, 79 }, -1 },      // CLOSE
        { "Minor 9", 60, 1, 0, 0, 0, { 60, 62, 63, 67, 70 }, -1 },
        { "Minor 7", 60, 2, 0, 0, 0, { 48, 55, 63, 70 }, -1 },      // DROP 2
        { "Major", 60, 2, 0, 0, 0, { 60, 64, 67 }, -1 },            // triads unchanged
        { "Minor 7", 60, 3, 0, 0, 0, { 60, 63, 70, 79 }, -1 },      // OPEN
        { "Minor 9", 60, 3, 0, 0, 0, { 60, 63, 70, 79, 86 }, -1 },
        { "Minor 7", 60, 4, 0, 0, 0, { 48, 63, 67, 70 }, -1 },      // WIDE
        { "Minor 7", 60, 9, 0, 0, 0, { 48, 63, 67, 70 }, -1 },      // beyond WIDE acts as WIDE
        { "Minor 7", 60, 0, 2, 0, 0, { 67, 70, 72, 75 }, -1 },
        { "Minor 7", 60, 0, 9, 0, 0, { 72, 75, 79, 82 }, -1 },      // inversion clamped to 4
        { "Minor 7", 30, 0, 0, -2, 0, { 13, 16, 18, 21 }, -1 },     // below 12 folds up
        { "Power fifth", 108, 0, 0, 1, 0, { 115, 120, 120 }, -1 },  // above 120 folds down
        { "Minor 7", 60, 0, 0, 5, 0, { 84, 87, 91, 94 }, -1 },      // octave clamped to +2
    };

    for (const auto& c : cases)
    {
        mlx::ChordShape shape;
        shape.type = chordIndex (c.chord);
        // Must stop here: the builder clamps a negative type to 0 and would quietly build another
        // chord.
        ASSERT_GE (shape.type, 0) << c.chord;
        shape.voicing = c.voicing;
        shape.inversion = c.inversion;
        shape.octave = c.octave;
        shape.lowRoot = c.lowRoot;
        const auto chord = mlx::buildChord (shape, c.root);
        EXPECT_EQ (notesOf (chord), c.notes) << c.chord << " root " << c.root << " voicing " << c.voicing
                                              << " inversion " << c.inversion << " octave " << c.octave;
        EXPECT_EQ (chord.lowRootIndex, c.lowRootIndex) << c.chord << " root " << c.root;
    }
}

TEST (SynthChord, OutOfRangeChordTypeIsClampedAndStartRecordsTheChord)
{
    mlx::ChordShape shape;
    shape.type = -5;
    EXPECT_EQ (notesOf (mlx::buildChord (shape, 60)), notesOf ([] { mlx::ChordShape s; s.type = 0; return mlx::buildChord (s, 60); }()));
    shape.type = 99;
    EXPECT_EQ (mlx::buildChord (shape, 60).count, mlx::chordTypes().back().count);

    testsupport::SynthRig rig;
    rig.shape.type = chordIndex ("Minor 7");
    rig.shape.lowRoot = 1;
    rig.play (52);
    const auto chord = rig.synth.lastChord();
    EXPECT_EQ (chord.count, 5);
    EXPECT_EQ (std::vector<int> (chord.notes.begin(), chord.notes.begin() + 5), (std::vector<int> { 40, 52, 55, 59, 62 }));
    EXPECT_EQ (mlx::SynthProbe::lowRootIndex (rig.synth), 0);
    EXPECT_EQ (chord.root, 52);

    // The low root tracks the filter as if it stood at the chord root.
    int lowRootVoices = 0;
    // Pitch 40 plus offset 12 gives the chord root, 52.
    for (const auto& v : rig.synth.voicePool())
        if (v.active && v.isLowRoot)
        {
            ++lowRootVoices;
            EXPECT_EQ (v.targetPitch, 40.0f);
            EXPECT_EQ (v.lowRootOffset, 12.0f);
        }
    // Without this count the loop would pass even if no low root voice had started.
    EXPECT_EQ (lowRootVoices, 1);
}
