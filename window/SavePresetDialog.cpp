#include "window/SavePresetDialog.h"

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

    centreAroundComponent (&centreOn, getWidth(), getHeight());
}

juce::String SavePresetDialog::typedName() const
{
    return getTextEditorContents ("name");
}

int SavePresetDialog::chosenCategory() const
{
    return getComboBoxComponent ("category")->getSelectedItemIndex();
}
