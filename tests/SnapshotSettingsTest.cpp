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
    const SynthSettings d;
    EXPECT_EQ (s.source, d.source);
    EXPECT_FLOAT_EQ (s.color, d.color);
    EXPECT_FLOAT_EQ (s.detune, d.detune);
    EXPECT_FLOAT_EQ (s.noise, d.noise);
    EXPECT_FLOAT_EQ (s.drift, d.drift);
    EXPECT_FLOAT_EQ (s.width, d.width);
    EXPECT_EQ (s.filterType, d.filterType);
    EXPECT_EQ (s.character, d.character);
    EXPECT_EQ (s.fat, d.fat);
    EXPECT_FLOAT_EQ (s.cutoffHz, d.cutoffHz);
    EXPECT_FLOAT_EQ (s.resonance, d.resonance);
    EXPECT_FLOAT_EQ (s.envAmount, d.envAmount);
    EXPECT_FLOAT_EQ (s.filterDecayMs, d.filterDecayMs);
    EXPECT_FLOAT_EQ (s.attackMs, d.attackMs);
    EXPECT_FLOAT_EQ (s.decayMs, d.decayMs);
    EXPECT_FLOAT_EQ (s.sustain, d.sustain);
    EXPECT_FLOAT_EQ (s.releaseMs, d.releaseMs);
    EXPECT_FLOAT_EQ (s.glideMs, d.glideMs);
    EXPECT_FLOAT_EQ (s.velocityAmount, d.velocityAmount);
    EXPECT_EQ (s.playMode, d.playMode);
    EXPECT_EQ (s.move, 0.0f);
    EXPECT_EQ (s.pitchBend, 0.0f);
    EXPECT_EQ (s.modWheel, 0.0f);

    const auto shape = ChordShape::from (p);
    const ChordShape ds;
    EXPECT_EQ (shape.type, ds.type);
    EXPECT_EQ (shape.voicing, ds.voicing);
    EXPECT_EQ (shape.inversion, ds.inversion);
    EXPECT_EQ (shape.octave, ds.octave);
    EXPECT_EQ (shape.lowRoot, ds.lowRoot);
    EXPECT_FLOAT_EQ (shape.strumMs, ds.strumMs);
    EXPECT_FLOAT_EQ (shape.human, ds.human);

    const auto clock = ClockSettings::from (p);
    const ClockSettings dc;
    EXPECT_EQ (clock.rate, dc.rate);
    EXPECT_EQ (clock.on, dc.on);
    EXPECT_EQ (clock.trigger, dc.trigger);
    EXPECT_EQ (clock.swing, dc.swing);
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
    EXPECT_EQ (clock.swing, 62.0f);

    const auto move = MoveSettings::from (p);
    EXPECT_EQ (move.depth, 50.0f * 0.01f * 30.0f);
    EXPECT_EQ (move.cycleBeats, 0.5);
    EXPECT_FLOAT_EQ (move.at (0.125), move.depth) << "a quarter of a half-beat cycle: the top of the sine";
    EXPECT_EQ (MoveSettings {}.at (0.125), 0.0f) << "no depth, no modulation";
}
