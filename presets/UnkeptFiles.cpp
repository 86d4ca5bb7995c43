#include "presets/UnkeptFiles.h"

#include "presets/DataFolder.h"
#include "presets/PresetList.h"

namespace mlx
{
bool UnkeptFiles::all() const
{
    return favouritesAndSettings && unsavedCategories == mlx::presetCategories();
}

UnkeptFiles unkeptFiles()
{
    UnkeptFiles unkept;
    const auto data = dataFolder();
    if (data == juce::File())
    {
        unkept.problems = dataFolderProblems();
        unkept.favouritesAndSettings = true;
        unkept.unsavedCategories = presetCategories();
        return unkept;
    }

    if (const auto why = whyFilesCannotBeMade (data); why.isNotEmpty())
    {
        unkept.problems.add (data.getFullPathName() + ": " + why);
        unkept.favouritesAndSettings = true;
    }

    // A category is kept where its folder takes files, or can still be made.
    const auto presets = presetsFolder();
    juce::StringArray categoryLines;
    for (const auto& category : presetCategories())
    {
        const auto folder = presets.getChildFile (category);
        if (const auto why = whyFilesCannotBeMade (folder); why.isNotEmpty())
        {
            unkept.unsavedCategories.add (category);
            categoryLines.add (folder.getFullPathName() + ": " + why);
        }
    }
    // None kept for the one reason that "Presets" takes nothing: said once, of it, and
    // not at all where it is still to be made in a data folder that takes nothing.
    const auto presetsWhy = whyFilesCannotBeMade (presets);
    if (unkept.unsavedCategories != presetCategories() || presetsWhy.isEmpty())
        unkept.problems.addArray (categoryLines);
    else if (! (unkept.favouritesAndSettings && ! presets.exists()))
        unkept.problems.add (presets.getFullPathName() + ": " + presetsWhy);

    if (! unkept.none())
    {
        auto lines = foldersPassedOver();
        lines.addArray (unkept.problems);
        unkept.problems = lines;
    }
    return unkept;
}
} // namespace mlx
