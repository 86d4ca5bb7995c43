#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "look/Look.h"

// The dialog's own look, made before the dialog's window and destroyed after it.
struct SavePresetDialogLook
{
    theme::Look look;
};

// The "Save preset" dialog: a name and one of the categories. It lives on the heap
// until its completion, which may come after the browser and the main panel are
// gone, so it draws with a look of its own and keeps no pointer to either.
class SavePresetDialog : private SavePresetDialogLook,
                         public juce::AlertWindow
{
public:
    // Placed over `centreOn` once, now.
    SavePresetDialog (const juce::String& defaultName, const juce::StringArray& categories, int preselected,
                      juce::Component& centreOn);

    juce::String typedName() const;
    int chosenCategory() const; // -1 when none

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};
