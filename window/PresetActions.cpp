// The browser's file actions: saving the current sound, moving a user preset to the
// Trash and revealing presets in the file manager.

#include "window/PresetBrowser.h"

#include "core/JuceCompat.h"
#include "engine/PluginProcessor.h"
#include "presets/DataFolder.h"
#include "presets/Reveal.h"
#include "presets/Settings.h"
#include "presets/Trash.h"
#include "presets/UserPreset.h"
#include "window/SavePresetDialog.h"
#include "window/WorkNotices.h"

#include <memory>

void PresetBrowser::saveCurrent()
{
    const auto defaultName = processor.presetName + (processor.presetKey.startsWith ("factory:") ? " (mine)" : "");

    const auto& categories = mlx::presetCategories();
    int preselected = categories.size() - 1; // "Other" when the current preset is not listed
    for (const auto& entry : presets)
    {
        if (entry.key == processor.presetKey)
        {
            preselected = juce::jmax (0, categories.indexOf (entry.category));
            break;
        }
    }

    // The modal manager deletes the dialog after its completion, or when the app quits
    // with the dialog still open (then the completion never runs).
    auto* dialog = new SavePresetDialog (defaultName, categories, preselected, *this);
    juce::Component::SafePointer<PresetBrowser> browser (this);
    juce::Component::SafePointer<SavePresetDialog> box (dialog);
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([browser, box, categories] (int result) {
        if (result == 1 && browser != nullptr && box != nullptr)
            browser->saveAs (box->typedName(), categories[juce::jmax (0, box->chosenCategory())]);
    }),
                             true);
}

void PresetBrowser::saveAs (const juce::String& typedName, const juce::String& categoryName)
{
    const auto name = mlx::safeFileName (typedName);
    const auto save = mlx::saveUserPreset (name, categoryName, processor.currentValues(), processor.pattern);
    const auto& file = save.file;
    if (file == juce::File())
    {
        // The current preset stays what it was; the user is told, to act and save again.
        const auto message = presetNotSavedMessage (name, save);
        juce::Logger::writeToLog ("Marlock: " + message);
        notice = showWorkNotice (message, getParentComponent() != nullptr ? getParentComponent() : this);
        return;
    }

    // The written sound becomes the current preset: nothing differs from it now.
    processor.presetKey = mlx::userPresetKey (file);
    processor.presetName = name;
    processor.presetValues = processor.currentValues();
    processor.presetPattern = processor.pattern;

    refreshList();
    if (onPresetLoaded)
        onPresetLoaded();
}

void PresetBrowser::deleteSelected()
{
    const int row = list.getSelectedRow();
    if (! juce::isPositiveAndBelow (row, (int) shown.size()) || shown[(size_t) row].isFactory)
    {
        compat::showMessageAsync (juce::MessageBoxIconType::InfoIcon, "Delete preset",
                                  "Select one of your own presets to delete it. Factory presets stay.", this);
        return;
    }

    const auto entry = shown[(size_t) row];
    juce::Component::SafePointer<PresetBrowser> browser (this);
    compat::showOkCancelAsync (juce::MessageBoxIconType::QuestionIcon, "Delete preset",
                               "Move \"" + entry.name + "\" to the Trash?", "Move to Trash", "Cancel", this,
                               [browser, entry] (bool ok) {
                                   if (ok && browser != nullptr)
                                       browser->trash (entry);
                               });
}

void PresetBrowser::trash (const mlx::PresetInfo& entry)
{
    // The star goes with the file only: a file the Trash refused stays listed and starred.
    const bool gone = ! entry.file.exists() || mlx::moveToTrash (entry.file);
    if (gone)
        mlx::setFavorite (entry.key, false);

    refreshList();
    if (gone && onFavoritesChanged)
        onFavoritesChanged();
}

void PresetBrowser::revealSelected()
{
    auto* const boxOwner = getParentComponent() != nullptr ? getParentComponent() : this;
    const int row = list.getSelectedRow();
    if (juce::isPositiveAndBelow (row, (int) shown.size()) && ! shown[(size_t) row].isFactory)
    {
        const auto entry = shown[(size_t) row];
        if (! mlx::revealInFileManager (entry.file))
            notice = showWorkNotice (presetNotShownMessage (entry.name, entry.file), boxOwner);
        return;
    }

    if (const auto problems = mlx::showPresetsFolder (mlx::revealInFileManager); ! problems.isEmpty())
        notice = showWorkNotice (presetsFolderNotShownMessage (problems), boxOwner);
}
