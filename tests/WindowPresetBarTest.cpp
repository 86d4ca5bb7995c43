#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "look/Theme.h"
#include "presets/PresetList.h"
#include "presets/Settings.h"
#include "presets/UserPreset.h"
#include "support/DataFolderFixture.h"
#include "support/MainPanelProbe.h"
#include "support/MessagePump.h"
#include "support/Paint.h"
#include "support/PresetBrowserProbe.h"
#include "support/SaveDialogKeys.h"
#include "support/SyntheticMouse.h"
#include "window/MainPanel.h"

#include <gtest/gtest.h>

namespace
{
using Probe = MainPanelProbe;

const juce::String filledStar = juce::String::fromUTF8 ("\xe2\x98\x85");
const juce::String hollowStar = juce::String::fromUTF8 ("\xe2\x98\x86");

// Points of the preset bar on the canvas.
const juce::Point<float> prevAt { 485, 31 }, nameAt { 674, 31 }, starAt { 863, 31 }, nextAt { 897, 31 },
    browseAt { 970, 31 }, saveAt { 1053, 31 };

struct PresetBar : DataFolderTest
{
    MarlockProcessor proc;
    std::unique_ptr<MainPanel> panel;

    void SetUp() override
    {
        DataFolderTest::SetUp();
        panel = std::make_unique<MainPanel> (proc);
        panel->setBounds (0, 0, 1400, 900);
        panel->setVisible (true); // hit tests find only visible components
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        testing_support::pumpMessagesFor (20);
        panel.reset();
        DataFolderTest::TearDown();
    }

    juce::TextButton& buttonAt (juce::Point<float> at)
    {
        auto* button = dynamic_cast<juce::TextButton*> (panel->getComponentAt (at.roundToInt()));
        EXPECT_NE (button, nullptr);
        return *button;
    }

    void click (juce::Point<float> at)
    {
        auto& button = buttonAt (at);
        testing_support::click (button, button.getLocalPoint (panel.get(), at));
    }

    juce::String barName() { return buttonAt (nameAt).getButtonText(); }
    PresetBrowser& browser() { return Probe::browser (*panel); }
};
} // namespace

TEST_F (PresetBar, TheChangeMarkFollowsTheSoundWithinOneTick)
{
    EXPECT_EQ (Probe::timerInterval (*panel), 125); // 8 Hz: one tick at most 125 ms after a change
    EXPECT_EQ (barName(), "Golden Ripple");

    const auto cutoff = proc.rawParams[mlx::pCutoff]->load();
    proc.setParam (mlx::pCutoff, cutoff + 500.0f);
    Probe::tick (*panel);
    EXPECT_EQ (barName(), "Golden Ripple *");
    proc.setParam (mlx::pCutoff, cutoff);
    Probe::tick (*panel);
    EXPECT_EQ (barName(), "Golden Ripple");

    // The running timer does the same on its own.
    proc.setParam (mlx::pResonance, proc.rawParams[mlx::pResonance]->load() + 20.0f);
    EXPECT_TRUE (testing_support::pumpMessagesUntil ([this] { return barName() == "Golden Ripple *"; }, 5000));

    // A pattern edit counts too, and so does a preset loaded elsewhere.
    proc.loadPreset (mlx::factoryPresets()[0]);
    Probe::tick (*panel);
    EXPECT_EQ (barName(), mlx::factoryPresets()[0].name);
    auto pattern = proc.pattern;
    pattern.lanes[mlx::Lane::steps].values[31] = 1.0f - pattern.lanes[mlx::Lane::steps].values[31];
    proc.setPattern (pattern);
    Probe::tick (*panel);
    EXPECT_EQ (barName(), mlx::factoryPresets()[0].name + " *");
}

TEST_F (PresetBar, ArrowsWalkTheWholeListWithWrapAround)
{
    mlx::writeUserPreset ("Warm Stab", "Techno", mlx::defaultValues(), mlx::defaultPattern());
    mlx::writeUserPreset ("Dub Siren", "Minimal", mlx::defaultValues(), mlx::defaultPattern());
    const auto list = mlx::listPresets();
    ASSERT_EQ (list.size(), 124u);
    const auto first = list.front().key;
    const auto last = list.back().key;
    const auto second = list[1].key;

    struct Case
    {
        juce::String startKey;
        juce::Point<float> button;
        juce::String expected;
    };
    const Case cases[] = {
        { first, prevAt, last },       // "<" on the first entry loads the last
        { last, nextAt, first },       // ">" on the last loads the first
        { first, nextAt, second },
        { "", prevAt, last },          // no preset loaded ("Init")
        { "", nextAt, first },
        { "user:Techno/Gone.mlxpreset", nextAt, first }, // the current file was deleted
        { "user:Techno/Gone.mlxpreset", prevAt, last },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.startKey + (c.button == prevAt ? " <" : " >"));
        proc.presetKey = c.startKey;
        click (c.button);
        EXPECT_EQ (proc.presetKey, c.expected);
        EXPECT_EQ (barName(), proc.presetName); // refreshed at once
    }
}

TEST_F (PresetBar, AFileThatCannotBeReadIsSteppedOver)
{
    mlx::writeUserPreset ("Alpha", "Other", mlx::defaultValues(), mlx::defaultPattern());
    writeText (mlx::presetsFolder().getChildFile ("Other/Bravo.mlxpreset"), "not a preset");
    mlx::writeUserPreset ("Charlie", "Other", mlx::defaultValues(), mlx::defaultPattern());
    const auto list = mlx::listPresets();
    ASSERT_EQ (list.back().name, "Charlie");

    proc.presetKey = "user:Other/Alpha.mlxpreset";
    click (nextAt);
    EXPECT_EQ (proc.presetName, "Charlie");
    click (nextAt);
    EXPECT_EQ (proc.presetKey, list.front().key); // wraps
    click (prevAt);
    click (prevAt);
    EXPECT_EQ (proc.presetName, "Alpha");

    // From the broken file itself the arrows go on to its neighbours.
    proc.presetKey = "user:Other/Bravo.mlxpreset";
    proc.presetName = "Bravo";
    click (nextAt);
    EXPECT_EQ (proc.presetName, "Charlie");
    proc.presetKey = "user:Other/Bravo.mlxpreset";
    click (prevAt);
    EXPECT_EQ (proc.presetName, "Alpha");
}

TEST_F (PresetBar, TheStarAndTheBrowserAgree)
{
    auto& star = buttonAt (starAt);
    EXPECT_EQ (star.getButtonText(), hollowStar);
    EXPECT_EQ (theme::accentOf (star, {}), theme::yellow);

    click (starAt);
    EXPECT_EQ (star.getButtonText(), filledStar);
    EXPECT_TRUE (star.getToggleState());
    EXPECT_TRUE (mlx::isFavorite ("factory:Golden Ripple"));

    // BROWSE opens the browser over the controls, below the bar, with the star shown.
    click (browseAt);
    ASSERT_TRUE (browser().isVisible());
    EXPECT_EQ (browser().getBounds(), juce::Rectangle<int> (60, 60, 1280, 780));
    EXPECT_EQ (panel->getIndexOfChildComponent (&browser()), panel->getNumChildComponents() - 1);
    EXPECT_TRUE (PresetBrowserProbe::favorites (browser()).contains ("factory:Golden Ripple"));

    const auto picture = testing_support::paint (1400, 900, [this] (juce::Graphics& g) { panel->paintEntireComponent (g, false); });
    testing_support::savePicture (picture, "panel-with-browser.png");

    // The bar's star while the browser is open...
    click (starAt);
    EXPECT_EQ (star.getButtonText(), hollowStar);
    EXPECT_FALSE (PresetBrowserProbe::favorites (browser()).contains ("factory:Golden Ripple"));

    // ...and the browser's star column, seen by the bar at once.
    auto& list = PresetBrowserProbe::list (browser());
    const int row = list.getSelectedRow();
    ASSERT_EQ (PresetBrowserProbe::selectedKey (browser()), "factory:Golden Ripple");
    for (auto* child : list.getViewport()->getViewedComponent()->getChildren())
        if (list.getRowNumberOfComponent (child) == row)
            testing_support::click (*child, { 20.0f, 14.0f });
    EXPECT_EQ (star.getButtonText(), filledStar);
    EXPECT_TRUE (star.getToggleState());

    // Stepping while the browser is open highlights the preset stepped to.
    click (nextAt);
    EXPECT_EQ (PresetBrowserProbe::selectedKey (browser()), proc.presetKey);
    EXPECT_NE (proc.presetKey, "factory:Golden Ripple");
    EXPECT_EQ (star.getButtonText(), hollowStar);

    // A row chosen in the browser shows in the bar at once; CLOSE hides the browser.
    const auto before = proc.presetKey;
    const juce::Point<float> thirdRow { 500, 60 + 86 + 28 * 2 + 14 };
    auto* rowComponent = panel->getComponentAt (thirdRow.roundToInt());
    ASSERT_NE (rowComponent, nullptr);
    testing_support::click (*rowComponent, rowComponent->getLocalPoint (panel.get(), thirdRow));
    EXPECT_NE (proc.presetKey, before);
    EXPECT_EQ (barName(), proc.presetName);
    click ({ 1267, 808 }); // CLOSE
    EXPECT_FALSE (browser().isVisible());
    EXPECT_EQ (barName(), proc.presetName);
}

// The star belongs to the preset's key: a factory and a user preset of one name, loaded
// or restored without the bar's doing, show their own stars within one tick.
TEST_F (PresetBar, TheStarFollowsTheKeyWithinOneTick)
{
    auto& star = buttonAt (starAt);
    click (starAt);
    ASSERT_EQ (star.getButtonText(), filledStar);
    juce::MemoryBlock factoryState;
    proc.getStateInformation (factoryState);

    // The user's own preset of the same name, loaded elsewhere.
    const auto file = mlx::writeUserPreset ("Golden Ripple", "Dub Techno", proc.currentValues(), proc.pattern);
    mlx::PresetInfo mine;
    for (const auto& entry : mlx::listPresets())
        if (entry.file == file)
            mine = entry;
    ASSERT_TRUE (proc.loadPreset (mine));
    ASSERT_EQ (proc.presetName, "Golden Ripple");
    Probe::tick (*panel);
    EXPECT_EQ (star.getButtonText(), hollowStar);
    EXPECT_FALSE (star.getToggleState());

    // The host restores the state that held the factory preset.
    proc.setStateInformation (factoryState.getData(), (int) factoryState.getSize());
    ASSERT_EQ (proc.presetKey, "factory:Golden Ripple");
    Probe::tick (*panel);
    EXPECT_EQ (star.getButtonText(), filledStar);
    EXPECT_TRUE (star.getToggleState());
}

TEST_F (PresetBar, WithoutAPresetTheStarChangesNothing)
{
    proc.presetKey = {};
    proc.presetName = "Init";
    panel->refreshPresetBar();
    click (starAt);
    EXPECT_EQ (buttonAt (starAt).getButtonText(), hollowStar);
    EXPECT_FALSE (buttonAt (starAt).getToggleState());
    EXPECT_FALSE (mlx::dataFolder().getChildFile ("Favorites.xml").exists());
    EXPECT_EQ (barName(), "Init");
}

TEST_F (PresetBar, SaveOpensTheDialogWhileTheBrowserIsHidden)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs a display";

    click (saveAt);
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save preset");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Golden Ripple (mine)");
    EXPECT_FALSE (browser().isVisible());

    // The panel may close first; the dialog stays usable and then saves nothing.
    panel.reset();
    dialog->exitModalState (1);
    testing_support::pumpMessagesFor (50);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_FALSE (mlx::presetsFolder().exists());
}

// From the bar of a window on screen: the name is typed at once and Return saves under it.
TEST_F (PresetBar, SaveTakesTheKeyboardForTheName)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs a display";
    panel->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel->grabKeyboardFocus();

    auto* box = testing_support::saveDialogTypedInto ([this] { click (saveAt); }, "Golden Ripple (mine)", "Night Bus");
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (testing_support::press (*box, juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }, 10000));
    testing_support::pumpMessagesFor (20); // the completion runs after the box has left
    EXPECT_TRUE (mlx::presetsFolder().getChildFile ("Other/Night Bus.mlxpreset").existsAsFile());
    EXPECT_FALSE (mlx::presetsFolder().getChildFile ("Other/Golden Ripple (mine).mlxpreset").exists());
    EXPECT_EQ (barName(), "Night Bus");
}

TEST_F (PresetBar, ASkinChangeReachesTheLookAndTheArtwork)
{
    testing_support::SkinStateGuard skinGuard;
    testing_support::paint (1400, 900, [this] (juce::Graphics& g) { panel->paintEntireComponent (g, false); });
    ASSERT_FALSE (panel->cachedArtwork().isNull());

    theme::chooseSkin (3);
    Probe::tick (*panel);
    EXPECT_TRUE (panel->cachedArtwork().isNull()); // redrawn at the next paint
    EXPECT_EQ (Probe::look (*panel).findColour (juce::PopupMenu::backgroundColourId), theme::tinted (theme::menuBackground));
    EXPECT_NE (theme::tinted (theme::menuBackground), theme::menuBackground);
}
