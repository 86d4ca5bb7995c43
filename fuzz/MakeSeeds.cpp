// Writes the fuzz targets' seed corpora into the folder given: the saved state and the
// user preset file of every factory preset, their patterns as text, settings and
// favourites files, and update answers.
#include "FuzzSupport.h"

#include "core/Pattern.h"
#include "engine/PluginProcessor.h"
#include "presets/PresetList.h"
#include "presets/Settings.h"
#include "presets/UserPreset.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    fuzzsupport::startOnce();
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    for (const char* target : { "state", "preset", "pattern", "settings", "update" })
        root.getChildFile (target).createDirectory();

    int n = 0;
    for (const auto& preset : mlx::factoryPresets())
    {
        const auto name = juce::String (n++).paddedLeft ('0', 3);

        MarlockProcessor p;
        p.loadPreset (preset);
        juce::MemoryBlock state;
        p.getStateInformation (state);
        root.getChildFile ("state/" + name).replaceWithData (state.getData(), state.getSize());

        const auto written = mlx::writeUserPreset (preset.name, preset.category, preset.values, preset.pattern);
        if (written.existsAsFile())
            written.copyFileTo (root.getChildFile ("preset/" + name));

        root.getChildFile ("pattern/" + name).replaceWithText (mlx::patternToJson (preset.pattern), false, false, nullptr);
    }

    mlx::saveSettings ({ { "skin", "dark" }, { "uiScale", "1.25" }, { "autoUpdateCheck", "1" },
                         { "latestVersion", "1.1.0" }, { "latestPage", "https://tarnwick.com/marlock" } });
    mlx::setFavorite ("factory:Golden Ripple", true);
    mlx::setFavorite ("user:Pads/Mine", true);
    fuzzsupport::sandbox().getChildFile ("Settings.xml").copyFileTo (root.getChildFile ("settings/settings"));
    fuzzsupport::sandbox().getChildFile ("Favorites.xml").copyFileTo (root.getChildFile ("settings/favourites"));

    const char* answers[] {
        R"({"marlock":{"version":"1.2.0","page":"https://tarnwick.com/marlock","mac":"https://tarnwick.com/m.dmg","windows":"https://tarnwick.com/w.exe"}})",
        R"({"marlock":{"version":1.5,"page":"http://example.com/x"},"other":[1,2,{"a":null}]})",
        R"({"marlock":"1.0.0"})",
    };
    int a = 0;
    for (const char* answer : answers)
        root.getChildFile ("update/" + juce::String (a++)).replaceWithText (answer, false, false, nullptr);

    fuzzsupport::sandbox().deleteRecursively();
    return 0;
}
