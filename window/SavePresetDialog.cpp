#include "window/SavePresetDialog.h"

#include "look/LaidOutSize.h"

SavePresetDialog::SavePresetDialog (const juce::String& defaultName, const juce::StringArray& categories,
                                    int preselected, juce::Component& centreOn)
    : juce::AlertWindow ("Save preset", "Name your chords and pick a category.", juce::MessageBoxIconType::NoIcon)
{
    setLookAndFeel (&look);

    addTextEditor ("name", defaultName, "Name");
    addComboBox ("category", categories, "Category");
    getComboBoxComponent ("category")->setSelectedItemIndex (preselected, juce::dontSendNotification);
    addButton ("SAVE", 1, juce::KeyPress (juce::KeyPress::returnKey));
    addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The name comes first, so the dialog gives it the keyboard as it opens, or when its
    // window is focused later, and typing replaces the proposed name (the field selects
    // all of it when focused). Tab then goes on to the category and the buttons.
    getTextEditor ("name")->setExplicitFocusOrder (1);
    getComboBoxComponent ("category")->setExplicitFocusOrder (2);
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setExplicitFocusOrder (3);

    centreAroundComponent (&centreOn, getWidth(), getHeight());
    theme::keepLaidOutSize (*this);
}

juce::String SavePresetDialog::typedName() const
{
    return getTextEditorContents ("name");
}

int SavePresetDialog::chosenCategory() const
{
    return getComboBoxComponent ("category")->getSelectedItemIndex();
}
