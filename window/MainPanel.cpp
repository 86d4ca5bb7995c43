#include "window/MainPanel.h"

#include "engine/PluginProcessor.h"
#include "look/Theme.h"
#include "presets/Settings.h"

MainPanel::MainPanel (MarlockProcessor& p) : processor (p), chordGrid (p), chordDisplay (p), meter (p)
{
    // Only the first panel of the process takes the stored skin; later ones keep the current one.
    if (! theme::chosen)
        theme::chooseStartupSkin (mlx::getSetting ("skin", theme::skinNames()[0]));
    look.applySkin();
    setLookAndFeel (&look);

    for (auto* child : std::initializer_list<juce::Component*> { &chordGrid, &chordDisplay, &meter })
        addAndMakeVisible (child);
    for (auto* button : { &prevButton, &nextButton, &nameButton, &starButton, &browseButton, &saveButton, &gearButton })
        addAndMakeVisible (button);

    nameButton.getProperties().set ("style", "display");
    starButton.getProperties().set ("accent", (juce::int64) theme::yellow.getARGB());
    gearButton.setButtonText (juce::String::fromUTF8 ("\xe2\x9a\x99"));
}

MainPanel::~MainPanel()
{
    // Menus opened from the panel draw with its look, which goes with the panel.
    juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel (nullptr);
}

juce::Component* MainPanel::controlFor (int index) const
{
    const auto found = controlByIndex.find (index);
    return found != controlByIndex.end() ? found->second : nullptr;
}

void MainPanel::addControl (int index, juce::Component* control)
{
    controls.add (control);
    controlByIndex[index] = control;
    addAndMakeVisible (control);
}

void MainPanel::resized()
{
    prevButton.setBounds (470, 15, 30, 32);
    nameButton.setBounds (504, 15, 340, 32);
    starButton.setBounds (848, 15, 30, 32);
    nextButton.setBounds (882, 15, 30, 32);
    browseButton.setBounds (926, 15, 88, 32);
    saveButton.setBounds (1020, 15, 66, 32);
    meter.setBounds (1218, 24, 110, 13);
    gearButton.setBounds (1340, 14, 36, 34);
    chordGrid.setBounds (28, 100, 542, 156);
    chordDisplay.setBounds (606, 96, 382, 206);

    artwork = {};
}
