#pragma once

#include "core/Params.h"
#include "core/Pattern.h"

namespace mlx
{
// A legal, visible file name for a typed preset name: never empty, never starting
// with a dot or a space, at most 80 characters and 200 UTF-8 bytes.
juce::String safeFileName (const juce::String& name);

// What saving a preset did: the written file, or where it was to go and why it was not
// written.
struct PresetSave
{
    juce::File file;      // empty: nothing was written
    juce::File target;    // where it was to go; empty when there is no presets folder
    juce::String problem; // the system's reason ("Permission denied", ...) when nothing was written
    juce::StringArray foldersTried; // when nothing was written: each data folder passed over, "<folder>: <why>"
};

// Writes the preset into its category folder under the presets folder.
PresetSave saveUserPreset (const juce::String& name, const juce::String& category,
                           const ParamValues& values, const Pattern& pattern);

// The same: the written file, or an empty file when nothing was written.
juce::File writeUserPreset (const juce::String& name, const juce::String& category,
                            const ParamValues& values, const Pattern& pattern);

struct UserPresetData
{
    bool ok = false;
    ParamValues values {};
    Pattern pattern;
};

// Reads a preset file; `ok` is false when the file must be ignored as a whole.
UserPresetData readUserPreset (const juce::File& file);
} // namespace mlx
