/*
 * Applies a factory or user preset: parameters, then pattern, then the name, key and snapshot that
 * record it as current.
 */
#include "engine/PluginProcessor.h"

#include "presets/PresetList.h"
#include "presets/UserPreset.h"

bool MarlockProcessor::loadPreset (const mlx::PresetInfo& preset)
{
    mlx::ParamValues values = preset.values;
    mlx::Pattern newPattern = preset.pattern;

    if (! preset.isFactory)
    {
        // Read before the first setParam, so a failed read never leaves a half-applied preset.
        const auto data = mlx::readUserPreset (preset.file);
        if (! data.ok)
            return false; // the previous preset stays current
        values = data.values;
        newPattern = data.pattern;
    }

    for (int i = 0; i < mlx::numParams; ++i)
        setParam (i, values[(size_t) i]);

    setPattern (newPattern);

    presetName = preset.name;
    presetKey = preset.key;
    presetValues = values;
    presetPattern = newPattern;
    return true;
}
