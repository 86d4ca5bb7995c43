#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/JuceCompat.h"
#include "presets/PresetList.h"

#include <functional>
#include <unordered_set>
#include <vector>

class MarlockProcessor;

// The overlay in which the user finds, auditions, stars, saves and deletes presets.
// Selecting a row loads its preset at once; the main panel owns the browser and
// shows it over its controls.
class PresetBrowser : public juce::Component,
                      private juce::ListBoxModel
{
public:
    explicit PresetBrowser (MarlockProcessor&);
    ~PresetBrowser() override;

    std::function<void()> onClose;
    std::function<void()> onPresetLoaded;
    // A favourite was starred, unstarred or dropped with its file here.
    std::function<void()> onFavoritesChanged;

    // Reads the preset list and the favourites from disk again, then filters.
    void refreshList();
    // Rebuilds the shown rows and the lit buttons, and selects the current preset.
    void applyFilter();
    // Reads the favourites again after they changed elsewhere.
    void reloadFavorites();

    juce::String describe (const mlx::PresetInfo&) const;

    // The file actions of the bottom row.
    void saveCurrent();
    void deleteSelected();
    void revealSelected();

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    friend struct PresetBrowserProbe; // tests reach the list, the buttons and the rows

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;

    // The row count as the browser's corner shows it.
    juce::String countText() const;
    // Selects the current preset's row, if shown, without loading it again.
    void selectCurrentPreset();
    // Loads row `row`; a row that cannot be loaded gives the selection back to the current preset.
    bool loadRow (int row);
    // Moves the selection by one row in `delta`'s direction, past rows that do not load.
    void moveSelection (int delta);
    // Writes the current sound as a user preset and makes it the current preset.
    void saveAs (const juce::String& typedName, const juce::String& category);
    void trash (const mlx::PresetInfo& entry);
    // Reads the favourites file once into `favorites` and the set rows look up.
    void readFavorites();
    bool isStarred (const juce::String& key) const { return starred.count (key) > 0; }

    MarlockProcessor& processor;
    std::vector<mlx::PresetInfo> presets;
    std::vector<mlx::PresetInfo> shown;
    juce::StringArray favorites;
    std::unordered_set<juce::String> starred; // the same keys, for lookups per row
    int showMode = 0; // 0 ALL, 1 FAVORITES, 2 FACTORY, 3 MY PRESETS
    juce::String category;
    bool ignoreSelection = false;

    juce::TextEditor search;
    juce::ListBox list { "presets", this };
    juce::OwnedArray<juce::TextButton> showButtons;
    juce::OwnedArray<juce::TextButton> categoryButtons;
    juce::TextButton saveButton { "SAVE..." };
    juce::TextButton deleteButton { "DELETE" };
    juce::TextButton revealButton;
    juce::TextButton closeButton { "CLOSE" };
    compat::ScopedMessageBox notice; // a save that wrote nothing, a folder or preset not shown; closes with the browser

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
