/*
 * Builds the editor's panel from one table of controls and gives each part its fixed place on the
 * canvas. The constructor settles the skin, puts a pixel buffer in front of the panel, creates one
 * control per table row and starts the timer last. resized() walks the same table again and finds
 * each control through the map that addControl() filled. Table controls belong to an array, while
 * displays and buttons are plain members. The destructor lets go of the panel's look before the
 * members are destroyed.
 */
#include "window/MainPanel.h"

#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "look/Knob.h"
#include "look/Segmented.h"
#include "look/Stepper.h"
#include "look/Switch.h"
#include "look/Theme.h"
#include "presets/Settings.h"
#include "window/PixelBuffer.h"
#include "window/SettingsQueryReaper.h"

namespace
{
// Picks the class the constructor creates for a row. Both segmented kinds become a Segmented and
// differ in its vertical flag alone.
enum class Kind
{
    segmentedRow,
    segmentedColumn,
    stepper,
    knob,
    toggle,
};

// Every parameter control of the panel, in creation order (later ones lie above earlier
// ones), with its place on the canvas. An empty label means the parameter's short label.
struct ControlRow
{
    // Has to be unique in the table: the map keeps one control per index, so of two rows with the
    // same index the first control would never get its bounds.
    int index;
    Kind kind;
    juce::uint32 colour;
    // Reaches steppers, knobs and the toggle; the segmented kinds are created without it.
    const char* label;
    juce::Rectangle<int> bounds;
};

// Runs from y 398 to 664, which leaves 8 units to the upper plates (ending at 390) and to the
// lower ones (starting at 672).
const juce::Rectangle<int> sequencerArea { 14, 398, 1372, 266 };

constexpr juce::uint32 yellow = 0xfff5d418, blue = 0xff5b9cf0, orange = 0xfff0883e, green = 0xff5bd49b,
                       cyan = 0xff3fd0c9, violet = 0xffa98bf5;

// Row order matters where bounds overlap: pSpaceMode covers x 856 to 932 and pSpaceVintage starts
// at 930, so the later row lies on top in those two units.
const ControlRow controlTable[] = {
    // CHORD
    { mlx::pVoicing, Kind::segmentedRow, yellow, "", { 28, 280, 330, 26 } },
    { mlx::pLowRoot, Kind::segmentedRow, yellow, "", { 372, 280, 198, 26 } },
    { mlx::pInversion, Kind::stepper, yellow, "", { 28, 320, 70, 44 } },
    { mlx::pOctave, Kind::stepper, yellow, "", { 106, 320, 70, 44 } },
    { mlx::pStrum, Kind::knob, yellow, "", { 186, 308, 68, 78 } },
    { mlx::pHuman, Kind::knob, yellow, "", { 256, 308, 68, 78 } },
    { mlx::pPlayMode, Kind::segmentedRow, yellow, "", { 350, 336, 220, 28 } },
    // PLAY
    { mlx::pGlide, Kind::knob, yellow, "", { 616, 306, 68, 78 } },
    { mlx::pVelocity, Kind::knob, yellow, "", { 690, 306, 68, 78 } },
    // SOUND
    { mlx::pSource, Kind::segmentedRow, blue, "", { 1024, 100, 348, 28 } },
    { mlx::pColor, Kind::knob, blue, "", { 1024, 136, 68, 78 } },
    { mlx::pDetune, Kind::knob, blue, "", { 1094, 136, 68, 78 } },
    { mlx::pNoise, Kind::knob, blue, "", { 1164, 136, 68, 78 } },
    { mlx::pDrift, Kind::knob, blue, "", { 1234, 136, 68, 78 } },
    { mlx::pWidth, Kind::knob, blue, "", { 1304, 136, 68, 78 } },
    { mlx::pDrive, Kind::knob, orange, "", { 1024, 222, 68, 78 } },
    { mlx::pChorus, Kind::segmentedRow, blue, "", { 1098, 246, 132, 26 } },
    { mlx::pPump, Kind::knob, green, "", { 1234, 222, 68, 78 } },
    { mlx::pPumpRate, Kind::stepper, green, "PUMP RATE", { 1304, 234, 68, 44 } },
    { mlx::pVolume, Kind::knob, yellow, "", { 1304, 304, 68, 78 } },
    // TONE
    { mlx::pFilterType, Kind::segmentedColumn, orange, "", { 28, 718, 64, 66 } },
    { mlx::pFilterCharacter, Kind::segmentedColumn, orange, "", { 100, 718, 76, 66 } },
    { mlx::pFat, Kind::toggle, orange, "FAT", { 28, 812, 148, 32 } },
    { mlx::pCutoff, Kind::knob, orange, "", { 186, 700, 68, 78 } },
    { mlx::pResonance, Kind::knob, orange, "", { 258, 700, 68, 78 } },
    { mlx::pEnvAmount, Kind::knob, orange, "", { 330, 700, 68, 78 } },
    { mlx::pSnap, Kind::knob, orange, "", { 402, 700, 68, 78 } },
    { mlx::pMove, Kind::knob, orange, "", { 494, 700, 68, 78 } },
    { mlx::pMoveRate, Kind::stepper, orange, "MOVE RATE", { 568, 714, 96, 44 } },
    { mlx::pAttack, Kind::knob, yellow, "", { 186, 796, 68, 78 } },
    { mlx::pDecay, Kind::knob, yellow, "", { 258, 796, 68, 78 } },
    { mlx::pSustain, Kind::knob, yellow, "", { 330, 796, 68, 78 } },
    { mlx::pRelease, Kind::knob, yellow, "", { 402, 796, 68, 78 } },
    // DUB STATION: the echo row, then the space row in columns 70 units apart from x 790.
    { mlx::pEchoSend, Kind::knob, cyan, "ECHO", { 790, 700, 68, 78 } },
    { mlx::pEchoTime, Kind::stepper, cyan, "", { 860, 714, 66, 44 } },
    { mlx::pEchoHeads, Kind::stepper, cyan, "", { 930, 714, 66, 44 } },
    { mlx::pEchoFeedback, Kind::knob, cyan, "", { 1000, 700, 68, 78 } },
    { mlx::pEchoTone, Kind::knob, cyan, "", { 1070, 700, 68, 78 } },
    { mlx::pEchoWow, Kind::knob, cyan, "", { 1140, 700, 68, 78 } },
    { mlx::pEchoWidth, Kind::knob, cyan, "", { 1210, 700, 68, 78 } },
    { mlx::pEchoToSpace, Kind::knob, cyan, "", { 1280, 700, 68, 78 } },
    { mlx::pSpaceSend, Kind::knob, violet, "SPACE", { 790, 796, 68, 78 } },
    { mlx::pSpaceMode, Kind::stepper, violet, "", { 856, 810, 76, 44 } },
    { mlx::pSpaceVintage, Kind::segmentedColumn, violet, "", { 930, 812, 66, 64 } },
    { mlx::pSpaceDecay, Kind::knob, violet, "", { 1000, 796, 68, 78 } },
    { mlx::pSpaceSize, Kind::knob, violet, "", { 1070, 796, 68, 78 } },
    { mlx::pSpacePredelay, Kind::knob, violet, "", { 1140, 796, 68, 78 } },
    { mlx::pSpaceTone, Kind::knob, violet, "", { 1210, 796, 68, 78 } },
    { mlx::pSpaceMod, Kind::knob, violet, "", { 1280, 796, 68, 78 } },
};
} // namespace

// The processor is held by reference and must outlive the panel.
MainPanel::MainPanel (MarlockProcessor& p)
    : processor (p), chordGrid (p), chordDisplay (p), sequencer (p), meter (p)
{
    // The framework's Desktop asks the desktop's settings programs and may leave them behind.
    SettingsQueryReaper::watch();
    // Only the first panel of the process takes the stored skin; later ones keep the current one.
    if (! theme::chosen)
        theme::chooseStartupSkin (mlx::getSetting ("skin", theme::skinNames()[0]));
    look.applySkin();
    // Noted here so that the first timer tick does not apply the same skin again and throw the
    // artwork away.
    seenSkinVersion = theme::version;
    setLookAndFeel (&look);
    // A full repaint is then one copy; a control that repaints redraws only its own pixels.
    // What changed is judged against what the buffer was last told, not against the
    // artwork cache, which a paint of the panel outside the buffer also brings up to date.
    setCachedComponentImage (new PixelBuffer (*this, [this, bufferedKey = -1, bufferedSkin = -1]() mutable {
        // The key starts at -1, which artworkChange() takes as unknown, so the first answer is the
        // whole panel.
        const auto key = artworkKeyNow();
        // A new skin can recolour anything, so it counts as a change everywhere; otherwise the two
        // keys narrow it down.
        const auto changed = theme::version != bufferedSkin ? juce::RectangleList<int> (getLocalBounds())
                                                            : artworkChange (bufferedKey, key);
        // Remembered after the comparison: a second call with nothing new in between returns an
        // empty list.
        bufferedKey = key;
        bufferedSkin = theme::version;
        return changed;
    }));

    // Added before the table's controls, so they lie beneath them. These are members; adding them
    // as children passes no ownership.
    for (auto* child : std::initializer_list<juce::Component*> { &chordGrid, &chordDisplay, &sequencer, &meter })
        addAndMakeVisible (child);
    for (auto* button : { &prevButton, &nextButton, &nameButton, &starButton, &browseButton, &saveButton, &gearButton })
        addAndMakeVisible (button);

    for (const auto& row : controlTable)
    {
        const juce::Colour colour (row.colour);
        switch (row.kind)
        {
            case Kind::segmentedRow: segmented (row.index, colour, false); break;
            case Kind::segmentedColumn: segmented (row.index, colour, true); break;
            case Kind::stepper: stepper (row.index, colour, row.label); break;
            case Kind::knob: knob (row.index, colour, row.label); break;
            case Kind::toggle: addControl (row.index, new Switch (processor, row.index, row.label, colour)); break;
        }
    }

    nameButton.getProperties().set ("style", "display");
    theme::setAccent (starButton, theme::yellow);
    // Bytes beyond ASCII have to go through fromUTF8, since juce::String's plain char constructor
    // expects ASCII.
    gearButton.setButtonText (juce::String::fromUTF8 ("\xe2\x9a\x99"));
    gearButton.onClick = [this] { showGearMenu(); };

    // Above every control when shown.
    addChildComponent (browser);
    // Also schedules the sweep of stale temporary files, so it belongs to construction and is
    // called once.
    connectPresetBar();
    addChildComponent (banner);
    banner.downloadButton.onClick = [this] { download(); };
    banner.laterButton.onClick = [this] { banner.setVisible (false); };
    banner.skipButton.onClick = [this] { skipRelease(); };
    // Fills in the name and star before the first picture, and records them so that the timer sees
    // no difference until something changes.
    refreshPresetBar();

    announceOnOpening();
    // One tick every 125 ms. lastChord is still -1, so the first tick repaints the whole panel.
    startTimerHz (8);
}

MainPanel::~MainPanel()
{
    // The Timer base is destroyed after the members that a tick reads, so the ticks end here
    // first.
    stopTimer();
    // Menus opened from the panel draw with its look, which goes with the panel.
    juce::PopupMenu::dismissAllActiveMenus();
    // The look is a member and is gone before the Component base, which would otherwise still
    // refer to it; JUCE asserts when a look is destroyed while in use.
    setLookAndFeel (nullptr);
}

// Looks up with find(), since operator[] would insert an empty entry for an unknown index. pChord,
// for one, has no row in the table and gives nullptr.
juce::Component* MainPanel::controlFor (int index) const
{
    const auto found = controlByIndex.find (index);
    return found != controlByIndex.end() ? found->second : nullptr;
}

void MainPanel::segmented (int index, juce::Colour colour, bool vertical)
{
    addControl (index, new Segmented (processor, index, colour, vertical));
}

void MainPanel::stepper (int index, juce::Colour colour, const juce::String& label)
{
    addControl (index, new Stepper (processor, index, colour, label, true));
}

void MainPanel::knob (int index, juce::Colour colour, const juce::String& label)
{
    addControl (index, new Knob (processor, index, colour, label));
}

// Takes ownership of the control: the array deletes it, while the map and the child list hold
// plain pointers to it.
void MainPanel::addControl (int index, juce::Component* control)
{
    controls.add (control);
    controlByIndex[index] = control;
    addAndMakeVisible (control);
}

// The places are constants in canvas units; the browser alone follows the panel's size.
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
    // Covers x 460 to 1160 and y 6 to 56, so while shown it hides the whole preset bar, from the
    // previous button at 470 to SAVE ending at 1086.
    banner.setBounds (460, 6, 700, 50);
    chordGrid.setBounds (28, 100, 542, 156);
    chordDisplay.setBounds (606, 96, 382, 206);
    sequencer.setBounds (sequencerArea);
    for (const auto& row : controlTable)
        if (auto* control = controlFor (row.index))
            control->setBounds (row.bounds);
    // A 60-unit border on each side: 1280 x 780 on the full canvas. A panel narrower or lower than
    // 120 gives zero, not a negative size.
    browser.setBounds (60, 60, juce::jmax (0, getWidth() - 120), juce::jmax (0, getHeight() - 120));

    // A null image sends the next paint() through the full redraw.
    artwork = {};
}
