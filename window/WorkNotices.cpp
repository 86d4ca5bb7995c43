#include "window/WorkNotices.h"

#include "presets/DataFolder.h"
#include "presets/Settings.h"

namespace
{
// Once per start, whichever window asks: the notice is about the process's files.
struct NoticeState
{
    bool folderChecked = false;
    bool told = false;
};

NoticeState& noticeState()
{
    static NoticeState state;
    return state;
}
} // namespace

juce::String presetNotSavedMessage (const juce::String& name, const mlx::PresetSave& save)
{
    const auto what = "The preset \"" + name + "\" was not saved";
    if (save.target == juce::File())
        return what + ": " + save.problem + ".";
    return what + " to " + save.target.getFullPathName() + ": " + save.problem + ".";
}

juce::String unkeptWorkNotice()
{
    auto& state = noticeState();
    if (state.told)
        return {};

    if (! state.folderChecked)
    {
        state.folderChecked = true;
        if (const auto problems = mlx::dataFolderProblems(); ! problems.isEmpty())
        {
            state.told = true;
            // Where there is no folder at all, the log said so when that was decided.
            if (mlx::dataFolder() != juce::File())
                juce::Logger::writeToLog ("Marlock: your files cannot be kept: " + problems.joinIntoString ("; "));
            return "Marlock has no folder that can keep your files.\n\n" + problems.joinIntoString ("\n")
                   + "\n\nYour favourites, settings and your presets are not kept.";
        }
    }

    if (const auto unsaved = mlx::firstUnsavedChange())
    {
        state.told = true;
        const auto where = unsaved->file == juce::File() ? juce::String() : " to " + unsaved->file.getFullPathName();
        return "A change to your favourites or settings was not saved" + where + ": " + unsaved->why
               + ".\n\nFavourites and settings you change now may not be kept.";
    }
    return {};
}

void resetUnkeptWorkNoticeForTests()
{
    noticeState() = {};
}

compat::ScopedMessageBox showWorkNotice (const juce::String& message, juce::Component* associated)
{
    return compat::showScopedMessageAsync (juce::MessageBoxIconType::WarningIcon, "Marlock presets", message, associated);
}

juce::String presetsFolderNotShownMessage (const juce::StringArray& problems)
{
    const auto noFolder = mlx::dataFolder() == juce::File() ? juce::String (": no data folder can be used") : juce::String();
    return "Your presets folder cannot be opened" + noFolder + ".\n\n" + problems.joinIntoString ("\n");
}
