/*
 * Builds the texts that tell the user which work could not be kept or shown, and puts them in a
 * warning box. The message builders only turn their arguments and the data folder's state into
 * text. The start's notice also keeps process-wide state, so that it is given once however many
 * windows ask. Showing is a separate step: a caller gets a text, checks that it is not empty where
 * it may be, and passes it on.
 */
#include "window/WorkNotices.h"

#include "presets/DataFolder.h"
#include "presets/PresetList.h"
#include "presets/Settings.h"
#include "presets/UnkeptFiles.h"

namespace
{
// Once per start, whichever window asks: the notice is about the process's files.
struct NoticeState
{
    bool folderChecked = false;
    // Set by either kind of notice, so a files notice also silences a later failed change.
    bool told = false;
};

NoticeState& noticeState()
{
    static NoticeState state;
    return state;
}

// "a", "a and b", "a, b and c".
juce::String listed (const juce::StringArray& items)
{
    // One item comes back as it is and none gives an empty string; neither has a last item to set
    // off with "and".
    if (items.size() < 2)
        return items.joinIntoString ({});
    juce::StringArray head (items);
    head.removeRange (items.size() - 1, 1);
    return head.joinIntoString (", ") + " and " + items[items.size() - 1];
}

// What the box says is not kept: only what the folders refused.
juce::String notKeptSentence (const mlx::UnkeptFiles& unkept)
{
    if (unkept.all())
        return "Your favourites, settings and your presets are not kept.";
    // The comparison heeds order: the same categories in another order would be listed by name.
    const bool allPresets = unkept.unsavedCategories == mlx::presetCategories();
    const auto presets = unkept.unsavedCategories.isEmpty() ? juce::String()
                         : allPresets ? juce::String ("your presets")
                                      : "your presets in " + listed (unkept.unsavedCategories);
    // Here the presets open the sentence, hence the capital: Bass and Lead give "Your presets in
    // Bass and Lead are not kept."
    if (! unkept.favouritesAndSettings)
        return presets.substring (0, 1).toUpperCase() + presets.substring (1) + " are not kept.";
    return presets.isEmpty() ? "Your favourites and settings are not kept."
                             : "Your favourites, settings and " + presets + " are not kept.";
}
} // namespace

juce::String presetNotSavedMessage (const juce::String& name, const mlx::PresetSave& save)
{
    // The reason gets its full stop here, so `problem` should come without one. An empty target or
    // list drops its part, along with the words or blank line before it.
    const auto what = "The preset \"" + name + "\" was not saved";
    const auto where = save.target == juce::File() ? juce::String() : " to " + save.target.getFullPathName();
    const auto tried = save.foldersTried.isEmpty() ? juce::String() : "\n\n" + save.foldersTried.joinIntoString ("\n");
    return what + where + ": " + save.problem + "." + tried;
}

juce::String presetsFolderNotShownMessage (const juce::StringArray& problems)
{
    const auto noFolder = mlx::dataFolder() == juce::File() ? juce::String (": no data folder can be used") : juce::String();
    return "Your presets folder cannot be opened" + noFolder + ".\n\n" + problems.joinIntoString ("\n");
}

juce::String presetNotShownMessage (const juce::String& name, const juce::File& file)
{
    return "The preset \"" + name + "\" cannot be shown in its folder.\n\n" + file.getFullPathName()
           + ": the file manager could not be started";
}

juce::String unkeptWorkNotice()
{
    auto& state = noticeState();
    if (state.told)
        return {};

    if (! state.folderChecked)
    {
        // Set before the outcome is known: the folders are asked about once, and later calls go
        // straight to the unsaved change.
        state.folderChecked = true;
        if (const auto unkept = mlx::unkeptFiles(); ! unkept.none())
        {
            state.told = true;
            const auto notKept = notKeptSentence (unkept);
            // Where there is no folder at all, the log said so when that was decided.
            if (mlx::dataFolder() != juce::File())
                juce::Logger::writeToLog ("Marlock: your files cannot be kept: " + unkept.problems.joinIntoString ("; ")
                                          + ". " + notKept);
            return (unkept.all() ? "Marlock has no folder that can keep your files.\n\n"
                                 : "Marlock cannot keep some of your files.\n\n")
                   + unkept.problems.joinIntoString ("\n") + "\n\n" + notKept;
        }
    }

    // Reached on each call until a notice is given, so a change that fails long after the start is
    // still told.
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
    // Clears both flags, so the next call asks about the folders again.
    noticeState() = {};
}

compat::ScopedMessageBox showWorkNotice (const juce::String& message, juce::Component* associated)
{
    return compat::showScopedMessageAsync (juce::MessageBoxIconType::WarningIcon, "Marlock presets", message, associated);
}
