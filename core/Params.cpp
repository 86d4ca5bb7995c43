/*
 * Defines the instrument's parameters in one table and derives from it the legal values, display
 * text, defaults and the layout given to the plugin framework. buildSpecs makes the rows, specs
 * keeps them, and the other functions read them by index. Callers turn an id into an index with
 * indexOf and must check for -1, since legalValue and valueToText use the index unchecked.
 * createLayout hands valueToText to the Int and Float parameters, so the host's text for them
 * comes from the same code.
 */
#include "core/Params.h"

#include "core/Chords.h"

#include <cmath>
#include <cstdio>

namespace mlx
{
namespace
{
using K = ParamKind;

ParamSpec row (const char* id, const char* label, const char* name, ParamKind kind,
               float min, float max, float def, float centre, const char* unit, float step,
               juce::StringArray choices = {})
{
    ParamSpec s;
    s.id = id;
    s.label = label;
    s.name = name;
    s.kind = kind;
    s.min = min;
    // For a choice list the maximum comes from the number of entries, and the max argument is
    // ignored: 42 chord names give 41. The size must be read before choices is moved away below.
    s.max = (kind == K::Choice && ! choices.isEmpty()) ? static_cast<float> (choices.size() - 1) : max;
    s.defaultValue = def;
    s.centre = centre;
    s.unit = unit;
    s.step = step;
    s.choices = std::move (choices);
    s.versionHint = 1;
    return s;
}

juce::StringArray chordChoices()
{
    juce::StringArray names;
    for (const auto& c : chordTypes())
        names.add (c.longName != nullptr ? juce::String (c.longName) : juce::String());
    // A null name still adds an empty entry, so each index keeps matching its row in chordTypes.
    return names;
}

std::array<ParamSpec, numParams> buildSpecs()
{
    // The default comes before the range here, unlike in row. Only env_amount and echo_feedback
    // pass their own limits.
    const auto percent = [] (const char* id, const char* label, const char* name, float def, float min = 0.0f, float max = 100.0f)
    { return row (id, label, name, K::Float, min, max, def, 0.0f, "%", 1.0f); };

    // Row order matters: valueToText tests for indices 0, 3 and 10, which are chord, octave and
    // root_note. Inserting a row above them breaks that text, and moving any row shifts its slot
    // in ParamValues. Labels such as WIDTH and TONE occur more than once, so a row can be found by
    // id but not by label. A surplus row fails to compile, but a missing one leaves a blank
    // ParamSpec at the end.
    return { {
        row ("chord", "CHORD", "Chord", K::Choice, 0, 41, 1, 0, "", 1, chordChoices()),
        row ("voicing", "VOICING", "Voicing", K::Choice, 0, 4, 0, 0, "", 1, { "NATURAL", "CLOSE", "DROP 2", "OPEN", "WIDE" }),
        row ("inversion", "INV", "Inversion", K::Int, 0, 4, 0, 0, "", 1),
        row ("octave", "OCT", "Octave", K::Int, -2, 2, 0, 0, "", 1),
        row ("low_root", "LOW ROOT", "Low root", K::Choice, 0, 2, 0, 0, "", 1, { "OFF", "-1 OCT", "-2 OCT" }),
        row ("strum", "STRUM", "Strum", K::Float, 0, 120, 0, 0, "ms", 1),
        percent ("human", "HUMAN", "Humanize", 20),
        row ("play_mode", "PLAY", "Play mode", K::Choice, 0, 2, 0, 0, "", 1, { "POLY", "MONO", "LEGATO" }),
        row ("glide", "GLIDE", "Glide", K::Float, 0, 2000, 0, 250, "ms", 1),
        percent ("velocity", "VEL", "Velocity", 60),
        row ("root_note", "ROOT", "Sequencer root", K::Int, 24, 84, 57, 0, "", 1),
        row ("source", "SOURCE", "Source", K::Choice, 0, 5, 0, 0, "", 1, { "ANALOG", "PULSE", "ORGAN", "KEYS", "GLASS", "VOX" }),
        percent ("color", "COLOR", "Color", 30),
        percent ("detune", "DETUNE", "Detune", 30),
        percent ("noise", "NOISE", "Noise", 0),
        percent ("drift", "DRIFT", "Drift", 35),
        percent ("width", "WIDTH", "Width", 60),
        row ("filter_type", "FILTER", "Filter type", K::Choice, 0, 3, 0, 0, "", 1, { "LP 24", "LP 12", "BAND", "HIGH" }),
        row ("cutoff", "CUTOFF", "Cutoff", K::Float, 30, 18000, 1400, 1000, "Hz", 1),
        percent ("resonance", "RESO", "Resonance", 25),
        percent ("env_amount", "ENV", "Filter envelope", 35, -100, 100),
        row ("snap", "SNAP", "Filter decay", K::Float, 5, 3000, 220, 300, "ms", 1),
        row ("attack", "ATTACK", "Attack", K::Float, 0, 5000, 2, 300, "ms", 1),
        row ("decay", "DECAY", "Decay", K::Float, 10, 5000, 450, 600, "ms", 1),
        percent ("sustain", "SUSTAIN", "Sustain", 35),
        row ("release", "RELEASE", "Release", K::Float, 5, 10000, 350, 800, "ms", 1),
        percent ("move", "MOVE", "Move", 0),
        row ("move_rate", "RATE", "Move rate", K::Choice, 0, 7, 2, 0, "", 1, { "8 BARS", "4 BARS", "2 BARS", "1 BAR", "1/2", "1/4", "1/8", "1/16" }),
        percent ("drive", "DRIVE", "Drive", 20),
        row ("chorus", "CHORUS", "Chorus", K::Choice, 0, 3, 1, 0, "", 1, { "OFF", "I", "II", "I+II" }),
        percent ("echo_send", "ECHO", "Echo send", 30),
        row ("echo_time", "TIME", "Echo time", K::Choice, 0, 7, 3, 0, "", 1, { "1/16", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D", "1/2" }),
        row ("echo_heads", "HEADS", "Echo heads", K::Choice, 0, 6, 0, 0, "", 1, { "1", "2", "3", "1+2", "2+3", "1+3", "1+2+3" }),
        percent ("echo_feedback", "FEEDBACK", "Echo feedback", 45, 0, 110),
        percent ("echo_tone", "TONE", "Echo tone", 45),
        percent ("echo_wow", "WOW", "Echo wow", 35),
        percent ("echo_width", "WIDTH", "Echo width", 60),
        percent ("echo_to_space", "> SPACE", "Echo into space", 35),
        percent ("space_send", "SPACE", "Space send", 30),
        row ("space_mode", "MODE", "Space mode", K::Choice, 0, 5, 1, 0, "", 1, { "PLATE", "HALL", "CLOUD", "BLOOM", "SHIMMER", "ABYSS" }),
        row ("space_decay", "DECAY", "Space decay", K::Float, 0.3f, 30, 4.5f, 4, "s", 0.1f),
        percent ("space_size", "SIZE", "Space size", 60),
        row ("space_predelay", "PRE", "Space pre-delay", K::Float, 0, 250, 20, 0, "ms", 1),
        percent ("space_tone", "TONE", "Space tone", 45),
        percent ("space_mod", "MOD", "Space modulation", 50),
        percent ("pump", "PUMP", "Pump", 0),
        row ("pump_rate", "PUMP RATE", "Pump rate", K::Choice, 0, 2, 0, 0, "", 1, { "1/4", "1/8", "1/2" }),
        row ("seq_on", "SEQ", "Sequencer on", K::Toggle, 0, 1, 0, 0, "", 1),
        row ("seq_rate", "RATE", "Sequencer rate", K::Choice, 0, 7, 2, 0, "", 1, { "1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4", "1/2", "1 BAR" }),
        percent ("swing", "SWING", "Swing", 0),
        row ("seq_trigger", "RUN", "Sequencer runs", K::Choice, 0, 2, 0, 0, "", 1, { "KEYS", "LATCH", "TRANSPORT" }),
        row ("volume", "VOLUME", "Volume", K::Float, -36, 12, 0, 0, "dB", 0.1f),
        row ("filter_character", "CHARACTER", "Filter character", K::Choice, 0, 3, 1, 0, "", 1, { "CLEAN", "LADDER", "ACID", "VINTAGE" }),
        row ("fat", "FAT", "Fat", K::Toggle, 0, 1, 0, 0, "", 1),
        row ("space_vintage", "VINTAGE", "Space vintage", K::Choice, 0, 3, 0, 0, "", 1, { "OFF", "SUBTLE", "OLD", "EXTREME" }),
    } };
}

// Float-to-int rounding with halves to even, as the framework's roundToInt does.
int roundEven (float v)
{
    return juce::roundToInt (v);
}

// At most six significant digits, no trailing zeros (12.3, 30).
juce::String generalForm (float v)
{
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%g", static_cast<double> (v));
    return buffer;
}

juce::String fixed (float v, int decimals)
{
    return juce::String (static_cast<double> (v), decimals);
}
} // namespace

const std::array<ParamSpec, numParams>& specs()
{
    static const std::array<ParamSpec, numParams> table = buildSpecs();
    return table;
}

int indexOf (const juce::String& id)
{
    const auto& table = specs();
    for (int i = 0; i < numParams; ++i)
        if (id == table[(size_t) i].id)
            return i;
    return -1;
}

float legalValue (int index, float value)
{
    const auto& s = specs()[(size_t) index];
    // Without this test NaN would fail both comparisons below and come out as the maximum.
    // Infinities also give the default, not the nearest limit.
    if (! std::isfinite (value))
        return s.defaultValue;

    float x = value < s.min ? s.min : std::min (s.max, value);
    // Steps are counted from the minimum, not from zero, with halves going up: for space_decay,
    // 4.56 lies 42.6 steps above 0.3, snaps to 43 and becomes 4.6.
    if (s.step > 0.0f)
        x = std::floor ((x - s.min) / s.step + 0.5f) * s.step + s.min;

    // Snapping in floats can land slightly past the maximum, hence the second clamp. A row whose
    // maximum isn't above its minimum gives the minimum.
    if (s.max > s.min && x > s.min)
        return std::min (x, s.max);
    return s.min;
}

juce::String noteName (int note, bool withOctave)
{
    static const char* const names[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    // In C++ the remainder of a negative note is zero or negative, so it is moved into 0 to 11
    // before it indexes names: -1 becomes 11, B. Taking r off the note then makes the octave
    // division exact: 57 gives 48 / 12 - 2, so A2, and -1 gives B-3.
    int r = note % 12;
    if (r < 0)
        r += 12;
    juce::String text (names[r]);
    if (withOctave)
    {
        // Floor division, so that notes below 0 name the octave they lie in.
        const int octave = (note - r) / 12 - 2;
        text << juce::String (octave);
    }
    return text;
}

juce::String valueToText (int index, float value)
{
    const auto& s = specs()[(size_t) index];
    // Int, Choice and Toggle return inside the switch; only Float goes on to the unit tests.
    switch (s.kind)
    {
        case ParamKind::Int:
        {
            const int n = roundEven (value);
            if (index == 3)
                return n > 0 ? "+" + juce::String (n) : juce::String (n);
            if (index == 10)
                return noteName (n, true);
            return juce::String (n);
        }
        case ParamKind::Choice:
        {
            const int count = s.choices.size();
            // A number off either end shows the nearest choice. With an empty list k is 0 and not
            // below count, so the text is empty.
            const int k = juce::jlimit (0, juce::jmax (0, count - 1), roundEven (value));
            if (index == 0)
            {
                const auto& types = chordTypes();
                const auto& c = types[(size_t) juce::jlimit (0, (int) types.size() - 1, k)];
                const juce::String shortName (c.shortName);
                // The text is the short name, while the choice list itself holds the long ones.
                // The plain major triad has an empty short name and needs a word of its own.
                return shortName.isEmpty() ? juce::String ("maj") : shortName;
            }
            return k < count ? s.choices[k] : juce::String();
        }
        case ParamKind::Toggle:
            return value > 0.5f ? "ON" : "OFF";
        case ParamKind::Float:
            break;
    }

    // Wrapped in a String so that == compares the text; on two char pointers it would compare
    // addresses.
    const juce::String unit (s.unit);
    if (unit == "ms")
    {
        if (value >= 1000.0f)
            return fixed (value / 1000.0f, value >= 10000.0f ? 1 : 2) + " s";
        return juce::String (roundEven (value)) + " ms";
    }
    if (unit == "Hz")
    {
        if (value >= 1000.0f)
            return fixed (value / 1000.0f, 1) + " kHz";
        return juce::String (roundEven (value)) + " Hz";
    }
    if (unit == "s")
    {
        // Below 10 the decimal is kept even when zero (4.0 s); from 10 up a zero decimal is
        // dropped (30 s).
        if (value < 10.0f)
            return fixed (value, 1) + " s";
        return generalForm (value) + " s";
    }
    // The plus sign waits until the rounded text is above zero, so 0.04 reads 0.0 dB and 0.1 reads
    // +0.1 dB.
    if (unit == "dB")
        return (value > 0.05f ? "+" : "") + fixed (value, 1) + " dB";
    if (unit == "%")
        return juce::String (roundEven (value)) + " %";
    return fixed (value, 1);
}

ParamValues defaultValues()
{
    ParamValues values {};
    for (int i = 0; i < numParams; ++i)
        values[(size_t) i] = specs()[(size_t) i].defaultValue;
    return values;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < numParams; ++i)
    {
        const auto& s = specs()[(size_t) i];
        const juce::ParameterID pid (s.id, s.versionHint);
        switch (s.kind)
        {
            case ParamKind::Toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (pid, s.name, s.defaultValue > 0.5f));
                break;
            case ParamKind::Choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (pid, s.name, s.choices, roundEven (s.defaultValue)));
                break;
            case ParamKind::Int:
                // i is captured by value because the parameter keeps this function after the loop
                // has ended.
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    pid, s.name, roundEven (s.min), roundEven (s.max), roundEven (s.defaultValue),
                    juce::AudioParameterIntAttributes().withStringFromValueFunction (
                        [i] (int v, int) { return valueToText (i, static_cast<float> (v)); })));
                break;
            case ParamKind::Float:
            {
                juce::NormalisableRange<float> range (s.min, s.max, s.step, 1.0f, false); // centre 0: linear, even inside the range
                // The skew puts centre at the middle of the travel: for glide, 250 of 2000 is
                // 0.125, and 0.125 to the power 1/3 is 0.5, so the skew is 1/3. A centre on either
                // limit would bring log(0) or a division by log(1), so it must lie strictly
                // inside.
                if (s.centre != 0.0f && s.min < s.centre && s.centre < s.max)
                    range.skew = std::log (0.5f) / std::log ((s.centre - s.min) / (s.max - s.min));
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    pid, s.name, range, s.defaultValue,
                    juce::AudioParameterFloatAttributes().withLabel (s.unit).withStringFromValueFunction (
                        [i] (float v, int) { return valueToText (i, v); })));
                break;
            }
        }
    }
    return layout;
}
} // namespace mlx
