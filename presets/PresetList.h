#pragma once

#include "core/Params.h"
#include "core/Pattern.h"

#include <vector>

namespace mlx
{
// One entry of the preset list. Factory entries carry their sound; user entries name
// their file, which is read when the entry is applied.
struct PresetInfo
{
    juce::String key;
    juce::String name;
    juce::String category;
    bool isFactory = false;
    juce::File file;
    ParamValues values {};
    Pattern pattern;
};

// The seven categories, in list order.
const juce::StringArray& presetCategories();

// The embedded bank, parsed once and sorted.
const std::vector<PresetInfo>& factoryPresets();

// Parses a bank text; factoryPresets() is this of the embedded resource.
std::vector<PresetInfo> parseFactoryBank (const juce::String& json);

// "user:" and the file's path under the presets folder, with forward slashes.
juce::String userPresetKey (const juce::File& file);

// The factory list followed by the user's files found now, each group sorted.
std::vector<PresetInfo> listPresets();
} // namespace mlx
