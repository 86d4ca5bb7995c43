/*
 * Checks how an array of raw parameter values, indexed by the p constants, becomes the typed
 * records for synth, chord, clock and move. Each record's from() reads the whole array and picks
 * out its own entries. The first test feeds in the defaults and compares field by field with
 * default-constructed records; the second overwrites chosen entries and checks rounding, switching
 * and scaling.
 */
#include <gtest/gtest.h>

#include "core/ParamIndex.h"
#include "core/Params.h"
#include "engine/ChordShape.h"
#include "engine/Performance.h"
#include "engine/SequencerClock.h"
#include "engine/SynthSettings.h"

using namespace mlx;

// The settings records start at the parameter defaults, so a snapshot of defaults
// gives them back unchanged.
TEST (SnapshotSettings, DefaultsGiveTheRecordsDefaults)
{
    const auto p = defaultValues();
    const auto s = SynthSettings::from (p);
    const SynthSettings sd;
    const auto shape = ChordShape::from (p);
    const ChordShape cd;
    const auto clock = ClockSettings::from (p);
    const ClockSettings kd;

    // Integers, toggles and floats are all cast to float so that one table and one loop can
    // compare them; the name identifies the failing row.
    struct Field
    {
        const char* name;
        float fromSnapshot, byDefault;
    };
    // The rows are written by hand, so a field added to a record is checked only once it has a row
    // here. The rows for move, pitchBend and modWheel compare with a literal 0.
    const Field fields[] = {
        { "source", (float) s.source, (float) sd.source },
        { "color", s.color, sd.color },
        { "detune", s.detune, sd.detune },
        { "noise", s.noise, sd.noise },
        { "drift", s.drift, sd.drift },
        { "width", s.width, sd.width },
        { "filterType", (float) s.filterType, (float) sd.filterType },
        { "character", (float) s.character, (float) sd.character },
        { "fat", (float) s.fat, (float) sd.fat },
        { "cutoffHz", s.cutoffHz, sd.cutoffHz },
        { "resonance", s.resonance, sd.resonance },
        { "envAmount", s.envAmount, sd.envAmount },
        { "filterDecayMs", s.filterDecayMs, sd.filterDecayMs },
        { "attackMs", s.attackMs, sd.attackMs },
        { "decayMs", s.decayMs, sd.decayMs },
        { "sustain", s.sustain, sd.sustain },
        { "releaseMs", s.releaseMs, sd.releaseMs },
        { "glideMs", s.glideMs, sd.glideMs },
        { "velocityAmount", s.velocityAmount, sd.velocityAmount },
        { "playMode", (float) s.playMode, (float) sd.playMode },
        { "move", s.move, 0.0f },
        { "pitchBend", s.pitchBend, 0.0f },
        { "modWheel", s.modWheel, 0.0f },
        { "type", (float) shape.type, (float) cd.type },
        { "voicing", (float) shape.voicing, (float) cd.voicing },
        { "inversion", (float) shape.inversion, (float) cd.inversion },
        { "octave", (float) shape.octave, (float) cd.octave },
        { "lowRoot", (float) shape.lowRoot, (float) cd.lowRoot },
        { "strumMs", shape.strumMs, cd.strumMs },
        { "human", shape.human, cd.human },
        { "rate", (float) clock.rate, (float) kd.rate },
        { "on", (float) clock.on, (float) kd.on },
        { "trigger", (float) clock.trigger, (float) kd.trigger },
        { "swing", clock.swing, kd.swing },
    };
    // This comparison allows a few units in the last place, so a percentage multiplied by 0.01f
    // may differ slightly from a default written as a decimal.
    for (const auto& f : fields)
        EXPECT_FLOAT_EQ (f.fromSnapshot, f.byDefault) << f.name;
}

// Choices round half to even, toggles switch above one half, percentages become
// fractions in single precision, and the move depth is 30 semitones at 100 %.
TEST (SnapshotSettings, EachRecordReadsItsOwnParameters)
{
    struct Case
    {
        int index;
        float value;
    };
    // The halves tell the rounding rules apart: 6.5 must give 6, where rounding up gives 7, and
    // 3.5 must give 4, where truncation gives 3. For the toggles, 0.51 is on and 0.5 is off.
    const Case cases[] = {
        { pChord, 6.5f },   { pVoicing, 2.5f },   { pInversion, 3.5f }, { pOctave, -1.5f }, { pLowRoot, 2.0f },
        { pStrum, 35.0f },  { pHuman, 70.0f },    { pSource, 4.5f },    { pColor, 55.0f },  { pFilterType, 1.49f },
        { pFat, 0.51f },    { pCutoff, 812.0f },  { pResonance, 33.0f }, { pRelease, 1200.0f }, { pPlayMode, 1.5f },
        { pSeqRate, 5.5f }, { pSeqOn, 0.5f },     { pSeqTrigger, 1.0f }, { pSwing, 62.0f },  { pMove, 50.0f },
        { pMoveRate, 6.0f },
    };
    auto p = defaultValues();
    for (const auto& c : cases)
        p[(size_t) c.index] = c.value;

    const auto shape = ChordShape::from (p);
    EXPECT_EQ (shape.type, 6);
    EXPECT_EQ (shape.voicing, 2);
    EXPECT_EQ (shape.inversion, 4);
    EXPECT_EQ (shape.octave, -2);
    EXPECT_EQ (shape.lowRoot, 2);
    EXPECT_EQ (shape.strumMs, 35.0f);
    // The expected value repeats the float multiplication because EXPECT_EQ is exact, and the
    // literal 0.7f could differ in the last bit.
    EXPECT_EQ (shape.human, 70.0f * 0.01f);

    const auto s = SynthSettings::from (p);
    EXPECT_EQ (s.source, 4);
    EXPECT_EQ (s.color, 55.0f * 0.01f);
    EXPECT_EQ (s.filterType, 1);
    EXPECT_TRUE (s.fat);
    EXPECT_EQ (s.cutoffHz, 812.0f);
    EXPECT_EQ (s.resonance, 33.0f * 0.01f);
    EXPECT_EQ (s.releaseMs, 1200.0f);
    EXPECT_EQ (s.playMode, SynthSettings::legato);

    const auto clock = ClockSettings::from (p);
    EXPECT_EQ (clock.rate, 6);
    EXPECT_FALSE (clock.on) << "0.5 is not above one half";
    EXPECT_EQ (clock.trigger, 1);
    // Swing keeps its percentage, unlike color or human, which become fractions.
    EXPECT_EQ (clock.swing, 62.0f);

    const auto move = MoveSettings::from (p);
    // Half of the 30-semitone range, so 15 semitones.
    EXPECT_EQ (move.depth, 50.0f * 0.01f * 30.0f);
    EXPECT_EQ (move.cycleBeats, 0.5);
    // The position is in beats: 0.125 / 0.5 is a quarter of the cycle, where the sine is 1 and the
    // result equals the depth.
    EXPECT_FLOAT_EQ (move.at (0.125), move.depth) << "a quarter of a half-beat cycle: the top of the sine";
    EXPECT_EQ (MoveSettings {}.at (0.125), 0.0f) << "no depth, no modulation";
}
