#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace mlx
{
constexpr int numLanes = 8;
constexpr int maxSteps = 32;

// The lanes, each named by its id in a pattern's JSON form; the value is the lane's
// index in the lane table and in Pattern::lanes.
namespace Lane
{
enum Index : int
{
    steps = 0, // gate: 1 plays a chord at the step
    length,    // gate length in steps
    note,      // semitones added to the root
    velocity,
    cutoff,    // semitones
    delay,     // echo send, % of the set amount
    reverb,    // space send, % of the set amount
    chance     // % that the step plays
};
} // namespace Lane
static_assert (Lane::chance + 1 == numLanes);

// One row of the lane table; the row index is the lane index everywhere.
struct LaneInfo
{
    const char* id;
    const char* label;
    float min;
    float max;
    float defaultValue;
    bool whole;
    juce::Colour colour;
};

const LaneInfo& laneInfo (int lane);
float legalLaneValue (int lane, float value);
juce::String laneValueText (int lane, float value);

// Eight lanes, each with its own length, so lanes of different lengths run against
// each other. A plain value without heap storage: the audio thread copies it whole.
struct Pattern
{
    struct Lane
    {
        int length = 16;
        float values[maxSteps] {};
    };

    Lane lanes[numLanes];

    Pattern() { blank(); }

    // Every lane 16 steps long, every value its lane's default.
    void blank();

    juce::var toVar() const;

    // Replaces the whole pattern; unusable parts give blank lanes or default values.
    void fromVar (const juce::var& v);

    bool operator== (const Pattern& other) const;
    bool operator!= (const Pattern& other) const { return ! (*this == other); }
};

Pattern defaultPattern();

// The one text form of a pattern, shared by the state and the preset files.
juce::String patternToJson (const Pattern& p);
} // namespace mlx
