#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
// What is wrong with a data folder after the app has used it, one problem a line
// (empty: well-formed). Settings.xml and Favorites.xml, where present, parse with
// their roots; the Presets folder holds category folders of .mlxpreset files that
// parse with the root MLX_PRESET; nothing else lies anywhere, so no temporary file of
// a write survives. Standard XML parsing, not the app's own readers.
inline juce::StringArray dataFolderProblems (const juce::File& folder)
{
    juce::StringArray problems;
    const auto parsesWithRoot = [&problems] (const juce::File& file, const juce::String& root) {
        const auto xml = juce::parseXML (file);
        if (xml == nullptr)
            problems.add (file.getFullPathName() + ": not XML");
        else if (xml->getTagName() != root)
            problems.add (file.getFullPathName() + ": root " + xml->getTagName() + ", not " + root);
    };
    const auto stray = [&problems] (const juce::File& f) { problems.add (f.getFullPathName() + ": does not belong here"); };
    const auto childrenOf = [] (const juce::File& dir) {
        return dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                   juce::File::FollowSymlinks::no);
    };

    if (! folder.isDirectory())
        return { folder.getFullPathName() + ": no data folder" };

    for (const auto& entry : childrenOf (folder))
    {
        const auto name = entry.getFileName();
        if (name == "Settings.xml" && entry.existsAsFile())
            parsesWithRoot (entry, "MLX_SETTINGS");
        else if (name == "Favorites.xml" && entry.existsAsFile())
            parsesWithRoot (entry, "FAVORITES");
        else if (name == "Presets" && entry.isDirectory() && ! entry.isSymbolicLink())
        {
            for (const auto& category : childrenOf (entry))
            {
                if (! category.isDirectory() || category.isSymbolicLink())
                {
                    stray (category);
                    continue;
                }
                for (const auto& preset : childrenOf (category))
                {
                    if (preset.existsAsFile() && preset.getFileName().endsWith (".mlxpreset")
                        && ! preset.getFileName().startsWithChar ('.'))
                        parsesWithRoot (preset, "MLX_PRESET");
                    else
                        stray (preset);
                }
            }
        }
        else
            stray (entry);
    }
    return problems;
}
} // namespace testing_support
