#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

#include "core/ParamValues.h"

namespace mlx
{
enum class ParamKind : int
{
    Float = 0,
    Int = 1,
    Choice = 2,
    Toggle = 3
};

// One row of the parameter table. A row's position is the parameter's index
// everywhere: raw pointers, preset snapshots, factory records and controls.
struct ParamSpec
{
    const char* id = "";
    const char* label = "";
    const char* name = "";
    ParamKind kind = ParamKind::Float;
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    float centre = 0.0f; // skew centre of the knob travel; 0 = linear
    const char* unit = "";
    juce::StringArray choices;
    float step = 1.0f;
    int versionHint = 1;
};

const std::array<ParamSpec, numParams>& specs();

// Index of the row with exactly this id, or -1.
int indexOf (const juce::String& id);

// Clamps to the row's range and snaps to its step; non-finite input gives the default.
float legalValue (int index, float value);

juce::String valueToText (int index, float value);
juce::String noteName (int note, bool withOctave);

// The 55 defaults in table order.
ParamValues defaultValues();

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace mlx
