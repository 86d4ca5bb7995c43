#include "engine/PluginProcessor.h"
#include "look/Look.h"
#include "look/Theme.h"
#include "presets/DataFolder.h"
#include "presets/Settings.h"
#include "support/DataFolderFixture.h"
#include "support/MessagePump.h"
#include "support/OpenEditor.h"
#include "support/Paint.h"
#include "support/SyntheticMouse.h"
#include "support/MainPanelProbe.h"
#include "window/GearMenu.h"

#include <gtest/gtest.h>

using testing_support::OpenEditor;
using testing_support::pumpMessagesUntil;
using testing_support::SkinStateGuard;

namespace
{
using GearMenu = DataFolderTest;

struct Entry
{
    juce::String text;
    int id;
    bool ticked, header, separator, submenu;
};

std::vector<Entry> entries (const juce::PopupMenu& menu)
{
    std::vector<Entry> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({ item.text, item.itemID, item.isTicked, item.isSectionHeader, item.isSeparator,
                         item.subMenu != nullptr });
        EXPECT_TRUE (item.isEnabled) << item.text;
    }
    return out;
}

const juce::PopupMenu& submenu (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name && it.getItem().subMenu != nullptr)
            return *it.getItem().subMenu;
    ADD_FAILURE() << "no submenu " << name;
    static const juce::PopupMenu none;
    return none;
}

struct PanelRig
{
    MarlockProcessor processor;
    std::unique_ptr<MainPanel> owned = std::make_unique<MainPanel> (processor);
    MainPanel& panel = *owned;
    juce::StringArray opened;
    juce::Array<juce::File> revealed;

    PanelRig()
    {
        panel.setBounds (0, 0, 1400, 900);
        MainPanelProbe::onBrowser (panel, [this] (const juce::URL& url) { opened.add (url.toString (true)); });
        MainPanelProbe::onReveal (panel, [this] (const juce::File& f) { revealed.add (f); });
    }

    juce::Colour menuBackground() { return panel.getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId); }
};
} // namespace

TEST (GearMenuItems, InOrderWithTheirIdsAndTicks)
{
    const auto menu = gear::menu (3, true);
    const auto top = entries (menu);
    ASSERT_EQ (top.size(), 9u);
    EXPECT_EQ (top[0].text, "MARLOCK 1.0.2");
    EXPECT_TRUE (top[0].header);
    EXPECT_EQ (top[1].text, "Colour");
    EXPECT_TRUE (top[1].submenu);
    EXPECT_EQ (top[2].text, "Window size");
    EXPECT_TRUE (top[2].submenu);
    EXPECT_TRUE (top[3].separator);
    EXPECT_EQ (top[4].text, "Check for updates now");
    EXPECT_EQ (top[4].id, 1);
    EXPECT_FALSE (top[4].ticked);
    EXPECT_EQ (top[5].text, "Check for updates automatically");
    EXPECT_EQ (top[5].id, 2);
    EXPECT_TRUE (top[5].ticked);
    EXPECT_TRUE (top[6].separator);
    EXPECT_EQ (top[7].text, "Open your presets folder");
    EXPECT_EQ (top[7].id, 3);
    EXPECT_EQ (top[8].text, "tarnwick.com");
    EXPECT_EQ (top[8].id, 4);

    const auto skins = entries (submenu (menu, "Colour"));
    ASSERT_EQ (skins.size(), 11u);
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ (skins[(size_t) i].text, theme::skinNames()[i]);
        EXPECT_EQ (skins[(size_t) i].id, 2000 + i);
        EXPECT_EQ (skins[(size_t) i].ticked, i == 3);
    }
    EXPECT_EQ (skins[3].text, "DUB GREEN");

    const auto sizes = entries (submenu (menu, "Window size"));
    const std::pair<const char*, int> expected[] = { { "60 %", 1060 }, { "70 %", 1070 }, { "80 %", 1080 }, { "90 %", 1090 },
                                                     { "100 %", 1100 }, { "115 %", 1115 }, { "130 %", 1130 }, { "150 %", 1150 } };
    ASSERT_EQ (sizes.size(), std::size (expected));
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        EXPECT_EQ (sizes[i].text, expected[i].first);
        EXPECT_EQ (sizes[i].id, expected[i].second);
        EXPECT_FALSE (sizes[i].ticked);
    }

    const auto off = entries (gear::menu (0, false));
    EXPECT_FALSE (off[5].ticked);
    EXPECT_TRUE (entries (submenu (gear::menu (0, false), "Colour"))[0].ticked);
}

TEST_F (GearMenu, SkinChoiceIsStoredAndRecoloursThePanelAtOnce)
{
    SkinStateGuard guard;
    theme::skin = 0;
    PanelRig rig;
    const auto graphite = rig.menuBackground();
    testing_support::paint (1400, 900, [&] (juce::Graphics& g) { rig.panel.paintEntireComponent (g, false); });
    ASSERT_TRUE (rig.panel.cachedArtwork().isValid());

    // Another skin: counted once, stored by name, the look and the artwork follow at once.
    const int version = theme::version;
    MainPanelProbe::choose (rig.panel, 2003);
    EXPECT_EQ (theme::skin, 3);
    EXPECT_TRUE (theme::chosen);
    EXPECT_EQ (theme::version, version + 1);
    EXPECT_EQ (mlx::getSetting ("skin", "(none)"), "DUB GREEN");
    EXPECT_TRUE (rig.panel.cachedArtwork().isNull());
    EXPECT_NE (rig.menuBackground(), graphite);
    EXPECT_EQ (rig.menuBackground(), theme::tinted (theme::menuBackground));

    // The ticked skin again: the setting is written anew, nothing is counted or redrawn.
    testing_support::paint (1400, 900, [&] (juce::Graphics& g) { rig.panel.paintEntireComponent (g, false); });
    ASSERT_TRUE (rig.panel.cachedArtwork().isValid());
    folder().getChildFile ("Settings.xml").deleteFile();
    MainPanelProbe::choose (rig.panel, 2003);
    EXPECT_EQ (theme::version, version + 1);
    EXPECT_EQ (mlx::getSetting ("skin", "(none)"), "DUB GREEN");
    EXPECT_TRUE (rig.panel.cachedArtwork().isValid());

    // An id past the last skin is the last skin; the first skin is untinted again.
    MainPanelProbe::choose (rig.panel, 2099);
    EXPECT_EQ (mlx::getSetting ("skin", "(none)"), "STEEL");
    MainPanelProbe::choose (rig.panel, 2000);
    EXPECT_EQ (mlx::getSetting ("skin", "(none)"), "GRAPHITE");
    EXPECT_EQ (rig.menuBackground(), graphite);
    EXPECT_EQ (theme::version, version + 3);
}

TEST_F (GearMenu, WindowSizesGoThroughTheEditor)
{
    MarlockProcessor processor;
    OpenEditor editor (processor);
    auto& panel = editor->mainPanel();
    const std::tuple<int, int, int> cases[] = { { 1115, 1610, 1035 }, { 1060, 840, 540 }, { 1100, 1400, 900 }, { 1150, 2100, 1350 } };
    for (const auto& [id, w, h] : cases)
    {
        MainPanelProbe::choose (panel, id);
        EXPECT_EQ (editor->getWidth(), w) << id;
        EXPECT_EQ (editor->getHeight(), h) << id;
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1400, 900));
    }

    // A panel without an editor has nobody to ask.
    PanelRig alone;
    MainPanelProbe::choose (alone.panel, 1115);
    EXPECT_EQ (alone.panel.getBounds(), juce::Rectangle<int> (0, 0, 1400, 900));
}

TEST_F (GearMenu, UpdateToggleFolderSiteAndDismissal)
{
    SkinStateGuard guard;
    PanelRig rig;

    // Dismissed: nothing at all.
    const int skin = theme::skin, version = theme::version;
    MainPanelProbe::choose (rig.panel, 0);
    EXPECT_FALSE (folder().getChildFile ("Settings.xml").exists());
    EXPECT_EQ (theme::skin, skin);
    EXPECT_EQ (theme::version, version);

    // The daily check: anything but "0" reads as on.
    MainPanelProbe::choose (rig.panel, 2);
    EXPECT_EQ (mlx::getSetting ("autoUpdateCheck", "(none)"), "0");
    MainPanelProbe::choose (rig.panel, 2);
    EXPECT_EQ (mlx::getSetting ("autoUpdateCheck", "(none)"), "1");
    mlx::saveSettings ({ { "autoUpdateCheck", "no" } });
    MainPanelProbe::choose (rig.panel, 2);
    EXPECT_EQ (mlx::getSetting ("autoUpdateCheck", "(none)"), "0");

    // The presets folder is made when missing, then shown.
    const auto presets = mlx::presetsFolder();
    ASSERT_FALSE (presets.exists());
    MainPanelProbe::choose (rig.panel, 3);
    EXPECT_TRUE (presets.isDirectory());
    ASSERT_EQ (rig.revealed.size(), 1);
    EXPECT_EQ (rig.revealed[0], presets);
    MainPanelProbe::choose (rig.panel, 3);
    EXPECT_EQ (rig.revealed.size(), 2);
    // One that cannot be made or shown is told in a box (PresetsFolderNotShown).

    // The maker's site, in the browser.
    MainPanelProbe::choose (rig.panel, 4);
    EXPECT_EQ (rig.opened, juce::StringArray ("https://tarnwick.com/"));
}

TEST_F (GearMenu, OpensAtTheGearKeyAndItsChoiceReachesThePanelOnlyWhileItLives)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs a display";
    SkinStateGuard guard;
    MarlockProcessor processor;
    OpenEditor editor (processor);
    auto& panel = editor->mainPanel();
    auto& gearKey = MainPanelProbe::gearButton (panel);

    // Keys as a user would press them in the open menu (the innermost one is modal).
    const auto press = [] (int key) {
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (menu, nullptr);
        menu->keyPressed (juce::KeyPress (key));
    };
    // No window of a test process holds the keyboard focus, and the framework closes an
    // open menu at its first look (20 times a second) when its application is not in
    // front, as when another application takes the focus. So the menu is opened by a
    // click handed to the gear key at once, and worked before the message loop runs again.
    const auto openMenu = [&] {
        testing_support::click (gearKey, gearKey.getLocalBounds().getCentre().toFloat());
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (menu, nullptr);
        EXPECT_EQ (&menu->getLookAndFeel(), &panel.getLookAndFeel());
    };

    // "Window size", then its sixth entry, 115 %.
    openMenu();
    press (juce::KeyPress::downKey); // "Colour"
    press (juce::KeyPress::downKey); // "Window size"
    press (juce::KeyPress::rightKey); // "60 %"
    for (int i = 0; i < 5; ++i)
        press (juce::KeyPress::downKey);
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getWidth() == 1610; }, 10000));
    EXPECT_EQ (editor->getHeight(), 1035);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // A skin highlighted, then the window closes before it is picked: nothing changes.
    const int skin = theme::skin, version = theme::version;
    openMenu();
    const juce::Component::SafePointer<juce::Component> menu (juce::Component::getCurrentlyModalComponent());
    press (juce::KeyPress::downKey);
    press (juce::KeyPress::rightKey);
    press (juce::KeyPress::downKey);
    editor.close();
    // Without its gear key the menu closes at the framework's next look; it is deleted
    // once its outcome has been handed on.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return menu == nullptr; }, 10000));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (theme::skin, skin);
    EXPECT_EQ (theme::version, version);
    EXPECT_EQ (mlx::getSetting ("skin", "(none)"), "(none)");
}
