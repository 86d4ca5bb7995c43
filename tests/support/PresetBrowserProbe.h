/*
 * Gives tests the preset browser's own widgets and lists by reference, so that a test acts on the
 * live browser and sees its current state. The helpers below turn list rows into keys and names
 * through the shown entries, taking a row number as an index into them.
 */
#pragma once

#include "window/PresetBrowser.h"

// Reaches the browser's list, rows and buttons (a friend of the browser).
struct PresetBrowserProbe
{
    static juce::ListBox& list (PresetBrowser& b) { return b.list; }
    static juce::TextEditor& search (PresetBrowser& b) { return b.search; }
    static const std::vector<mlx::PresetInfo>& shown (const PresetBrowser& b) { return b.shown; }
    static const juce::StringArray& favorites (const PresetBrowser& b) { return b.favorites; }
    static juce::String countText (const PresetBrowser& b) { return b.countText(); }
    // The index must be one that has a button, as the result is dereferenced unchecked.
    static juce::TextButton& showButton (PresetBrowser& b, int i) { return *b.showButtons[i]; }
    static juce::TextButton& categoryButton (PresetBrowser& b, int j) { return *b.categoryButtons[j]; }
    static juce::TextButton& saveButton (PresetBrowser& b) { return b.saveButton; }
    static juce::TextButton& deleteButton (PresetBrowser& b) { return b.deleteButton; }
    static juce::TextButton& revealButton (PresetBrowser& b) { return b.revealButton; }
    static juce::TextButton& closeButton (PresetBrowser& b) { return b.closeButton; }

    // The key of the first selected row, or empty.
    static juce::String selectedKey (PresetBrowser& b)
    {
        const int row = b.list.getSelectedRow();
        // With no selection the row is -1, which fails this test; with three entries only rows 0
        // to 2 pass.
        return juce::isPositiveAndBelow (row, (int) b.shown.size()) ? b.shown[(size_t) row].key : juce::String();
    }

    static juce::StringArray shownNames (const PresetBrowser& b)
    {
        juce::StringArray names;
        for (const auto& entry : b.shown)
            names.add (entry.name);
        return names;
    }

    static int rowOf (const PresetBrowser& b, const juce::String& name)
    {
        // The first exact, case-sensitive match wins; -1 when the name is not shown.
        return shownNames (b).indexOf (name);
    }
};
