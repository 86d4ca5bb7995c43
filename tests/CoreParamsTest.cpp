/*
 * Pins down the parameter table and the functions built on it. The expected rows repeat ids,
 * kinds, ranges, defaults and skews by hand, so an accidental change to the table fails here. The
 * first test compares them with the table itself, the second with the parameters a processor gets
 * from the layout. The remaining tests cover id lookup, the clean-up of incoming values and the
 * text shown for values and notes.
 */
#include <gtest/gtest.h>

#include "core/Chords.h"
#include "core/Params.h"
#include "support/StubProcessor.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One hand-written row of the expected table. Choice rows use min and max as the first and last
// index.
struct Row
{
    const char* id;
    mlx::ParamKind kind;
    // The skew is the exponent that puts a chosen centre at half travel: log 0.5 / log ((centre -
    // min) / (max - min)). Cutoff with its centre at 1000 gives log 0.5 / log (970 / 17970), about
    // 0.2374; a skew of 1 is linear.
    float min, max, def, skew;
};

using K = mlx::ParamKind;

// The stored order: states, presets and controls address parameters by these indices.
const Row expectedRows[] = {
    { "chord", K::Choice, 0, 41, 1, 1 },          { "voicing", K::Choice, 0, 4, 0, 1 },
    { "inversion", K::Int, 0, 4, 0, 1 },          { "octave", K::Int, -2, 2, 0, 1 },
    { "low_root", K::Choice, 0, 2, 0, 1 },        { "strum", K::Float, 0, 120, 0, 1 },
    { "human", K::Float, 0, 100, 20, 1 },         { "play_mode", K::Choice, 0, 2, 0, 1 },
    { "glide", K::Float, 0, 2000, 0, 0.3333f },   { "velocity", K::Float, 0, 100, 60, 1 },
    { "root_note", K::Int, 24, 84, 57, 1 },       { "source", K::Choice, 0, 5, 0, 1 },
    { "color", K::Float, 0, 100, 30, 1 },         { "detune", K::Float, 0, 100, 30, 1 },
    { "noise", K::Float, 0, 100, 0, 1 },          { "drift", K::Float, 0, 100, 35, 1 },
    { "width", K::Float, 0, 100, 60, 1 },         { "filter_type", K::Choice, 0, 3, 0, 1 },
    { "cutoff", K::Float, 30, 18000, 1400, 0.2374f }, { "resonance", K::Float, 0, 100, 25, 1 },
    { "env_amount", K::Float, -100, 100, 35, 1 }, { "snap", K::Float, 5, 3000, 220, 0.2991f },
    { "attack", K::Float, 0, 5000, 2, 0.2464f },  { "decay", K::Float, 10, 5000, 450, 0.3246f },
    { "sustain", K::Float, 0, 100, 35, 1 },       { "release", K::Float, 5, 10000, 350, 0.2738f },
    { "move", K::Float, 0, 100, 0, 1 },           { "move_rate", K::Choice, 0, 7, 2, 1 },
    { "drive", K::Float, 0, 100, 20, 1 },         { "chorus", K::Choice, 0, 3, 1, 1 },
    { "echo_send", K::Float, 0, 100, 30, 1 },     { "echo_time", K::Choice, 0, 7, 3, 1 },
    { "echo_heads", K::Choice, 0, 6, 0, 1 },      { "echo_feedback", K::Float, 0, 110, 45, 1 },
    { "echo_tone", K::Float, 0, 100, 45, 1 },     { "echo_wow", K::Float, 0, 100, 35, 1 },
    { "echo_width", K::Float, 0, 100, 60, 1 },    { "echo_to_space", K::Float, 0, 100, 35, 1 },
    { "space_send", K::Float, 0, 100, 30, 1 },    { "space_mode", K::Choice, 0, 5, 1, 1 },
    { "space_decay", K::Float, 0.3f, 30, 4.5f, 0.3328f }, { "space_size", K::Float, 0, 100, 60, 1 },
    { "space_predelay", K::Float, 0, 250, 20, 1 }, { "space_tone", K::Float, 0, 100, 45, 1 },
    { "space_mod", K::Float, 0, 100, 50, 1 },     { "pump", K::Float, 0, 100, 0, 1 },
    { "pump_rate", K::Choice, 0, 2, 0, 1 },       { "seq_on", K::Toggle, 0, 1, 0, 1 },
    { "seq_rate", K::Choice, 0, 7, 2, 1 },        { "swing", K::Float, 0, 100, 0, 1 },
    { "seq_trigger", K::Choice, 0, 2, 0, 1 },     { "volume", K::Float, -36, 12, 0, 1 },
    { "filter_character", K::Choice, 0, 3, 1, 1 }, { "fat", K::Toggle, 0, 1, 0, 1 },
    { "space_vintage", K::Choice, 0, 3, 0, 1 },
};
} // namespace

TEST (ParamTable, RowsInStoredOrderWithKindsRangesAndDefaults)
{
    const auto& table = mlx::specs();
    // Has to stop the test on failure, since the loop indexes both tables with the same counter.
    ASSERT_EQ (std::size (expectedRows), table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (expectedRows[i].id);
        const auto& s = table[i];
        EXPECT_STREQ (s.id, expectedRows[i].id);
        EXPECT_EQ (s.kind, expectedRows[i].kind);
        EXPECT_FLOAT_EQ (s.min, expectedRows[i].min);
        EXPECT_FLOAT_EQ (s.max, expectedRows[i].max);
        EXPECT_FLOAT_EQ (s.defaultValue, expectedRows[i].def);
        EXPECT_EQ (s.versionHint, 1);
        // Rows 40 and 51 are space_decay and volume, which move in tenths; the others move in
        // whole units.
        EXPECT_FLOAT_EQ (s.step, (i == 40 || i == 51) ? 0.1f : 1.0f);
        // Indices start at 0, so a maximum of 41 needs 42 choices.
        if (s.kind == K::Choice)
            EXPECT_EQ (s.choices.size(), (int) s.max + 1);
        else
            EXPECT_TRUE (s.choices.isEmpty());
    }
}

TEST (ParamTable, LayoutMatchesTableWithSkewsNamesAndTexts)
{
    auto layout = mlx::createLayout();
    // Build the tree the way a processor would, then walk it against the table.
    struct Holder : StubProcessor
    {
        explicit Holder (juce::AudioProcessorValueTreeState::ParameterLayout l)
            : state (*this, nullptr, "MARLOCK", std::move (l)) {}
        juce::AudioProcessorValueTreeState state;
    } holder (std::move (layout));

    const auto& params = holder.getParameters();
    ASSERT_EQ (params.size(), 55);
    for (int i = 0; i < 55; ++i)
    {
        const auto& row = expectedRows[i];
        SCOPED_TRACE (row.id);
        // The processor's list holds base class pointers; the range and unit conversions need the
        // ranged type.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), juce::String (row.id));
        EXPECT_EQ (p->getName (100), juce::String (mlx::specs()[(size_t) i].name));
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, row.max);
        EXPECT_NEAR (range.skew, row.skew, 1.0e-4f);
        // The default is kept on the host's 0 to 1 scale, so it is converted back to units before
        // the comparison. The tolerance allows for rounding on the way through the skew.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.def, 1.0e-3f);
    }

    // Knobs put the skew centre at half travel.
    auto* cutoff = holder.state.getParameter ("cutoff");
    auto* glide = holder.state.getParameter ("glide");
    EXPECT_NEAR (cutoff->convertFrom0to1 (0.5f), 1000.0f, 0.01f);
    // The text functions take a normalised value too: 0.5 means half travel, which the skew turns
    // into 250 ms.
    EXPECT_EQ (glide->getText (0.5f, 100), "250 ms");
    EXPECT_EQ (holder.state.getParameter ("root_note")->getText (holder.state.getParameter ("root_note")->getDefaultValue(), 100), "A2");
    EXPECT_EQ (holder.state.getParameter ("chord")->getCurrentValueAsText(), "Minor 9");

    for (const char* id : { "human", "root_note", "env_amount", "snap", "echo_to_space", "space_predelay", "space_mod", "seq_on", "seq_trigger" })
        EXPECT_EQ (holder.state.getParameter (id)->getName (100),
                   juce::String (mlx::specs()[(size_t) mlx::indexOf (id)].name));
    EXPECT_EQ (holder.state.getParameter ("human")->getName (100), "Humanize");
    EXPECT_EQ (holder.state.getParameter ("seq_trigger")->getName (100), "Sequencer runs");
}

TEST (ParamTable, IndexOfIsExact)
{
    EXPECT_EQ (mlx::indexOf ("chord"), 0);
    EXPECT_EQ (mlx::indexOf ("space_vintage"), 54);
    EXPECT_EQ (mlx::indexOf ("volume"), 51);
    // The match is case-sensitive, and an unknown id gives -1, not a usable index.
    EXPECT_EQ (mlx::indexOf ("Chord"), -1);
    EXPECT_EQ (mlx::indexOf (""), -1);
}

TEST (ParamTable, LegalValueClampsSnapsAndReplacesNonFinite)
{
    // An input in the parameter's units and the legal value it must become.
    struct Case
    {
        const char* id;
        float in, out;
    };
    const Case cases[] = {
        { "volume", 3.14159f, 3.1f },   { "volume", 20, 12 },        { "volume", kNaN, 0 },
        { "volume", -kInf, 0 },          { "octave", -2.6f, -2 },     { "octave", 1.5f, 2 },
        { "space_decay", 0, 0.3f },     { "space_decay", 4.44f, 4.4f }, { "space_decay", 99, 30 },
        { "cutoff", 99999, 18000 },     { "cutoff", kNaN, 1400 },     { "cutoff", 29, 30 },
        { "cutoff", 1000.4f, 1000 },    { "echo_feedback", 200, 110 }, { "env_amount", -120, -100 },
        { "chord", 41.6f, 41 },         { "seq_on", 0.7f, 1 },       { "strum", kInf, 0 },
    };
    // Finite values are clamped to the range and snapped to the step: 3.14159 becomes 3.1, and
    // 41.6 becomes 41, the last chord. NaN and both infinities give the row's default instead, so
    // a volume of minus infinity becomes 0 and not the minimum of -36.
    for (const auto& c : cases)
        EXPECT_NEAR (mlx::legalValue (mlx::indexOf (c.id), c.in), c.out, 1.0e-5f) << c.id << " " << c.in;
}

TEST (ParamTable, ValueToTextPerUnitAndKind)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Units switch on the value before rounding, so 999.6 reads as 1000 Hz and not 1.0 kHz. Space
    // decay drops the decimal for a whole 10 or 30 but keeps it in 12.3. Volume and octave put a
    // plus before positive values and none before zero. Out-of-range choices show the nearest end,
    // so chord 99 reads as the last row, and a toggle is ON just above 0.5, which NaN is not.
    const Case cases[] = {
        { "attack", 2, "2 ms" },           { "release", 1500, "1.50 s" },    { "release", 10000, "10.0 s" },
        { "cutoff", 999.6f, "1000 Hz" },    { "cutoff", 1400, "1.4 kHz" },    { "cutoff", 18000, "18.0 kHz" },
        { "cutoff", 30, "30 Hz" },          { "space_decay", 4.5f, "4.5 s" }, { "space_decay", 10, "10 s" },
        { "space_decay", 12.3f, "12.3 s" }, { "space_decay", 30, "30 s" },    { "volume", 0, "0.0 dB" },
        { "volume", 0.1f, "+0.1 dB" },      { "volume", -6, "-6.0 dB" },      { "volume", 3.5f, "+3.5 dB" },
        { "volume", -36, "-36.0 dB" },      { "human", 20, "20 %" },          { "env_amount", -35, "-35 %" },
        { "octave", 0, "0" },               { "octave", 2, "+2" },            { "octave", -1, "-1" },
        { "inversion", 3, "3" },            { "root_note", 57, "A2" },        { "root_note", 60, "C3" },
        { "chord", 18, "maj" },             { "chord", 0, "m7" },             { "chord", 99, "aug6" },
        { "seq_on", 1, "ON" },              { "seq_on", 0.5f, "OFF" },        { "fat", kNaN, "OFF" },
        { "voicing", -1, "NATURAL" },       { "chorus", 3, "I+II" },          { "space_vintage", 7, "EXTREME" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mlx::valueToText (mlx::indexOf (c.id), c.value), juce::String (c.text)) << c.id << " " << c.value;
}

TEST (NoteName, NamesAndOctavesIncludingNegativeNotes)
{
    // The octave flag decides whether the octave number follows the name.
    struct Case
    {
        int note;
        bool octave;
        const char* text;
    };
    const Case cases[] = {
        { 0, true, "C-2" },   { 60, true, "C3" },  { 57, true, "A2" }, { 24, true, "C0" },
        { 127, true, "G8" },  { 61, false, "C#" }, { 63, true, "Eb3" }, { 70, true, "Bb3" },
        { -1, true, "B-3" },  { -12, true, "C-3" }, { -13, true, "B-4" }, { -1, false, "B" },
    };
    // The octave is the note divided by 12, rounded down, minus 2: 60 gives 5 - 2 = 3. Rounding
    // down matters below zero, where -1 gives -1 - 2 = -3 and -13 gives -2 - 2 = -4; plain integer
    // division would put -1 in octave -2.
    for (const auto& c : cases)
        EXPECT_EQ (mlx::noteName (c.note, c.octave), juce::String (c.text)) << c.note;
}
