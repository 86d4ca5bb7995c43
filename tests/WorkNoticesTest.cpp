// The window tells the user when their work is not kept: once per start when no folder
// can keep their files or a favourite or setting could not be stored.
#include "engine/PluginProcessor.h"
#include "presets/DataFolder.h"
#include "presets/Settings.h"
#include "support/DataFolderFixture.h"
#include "support/MainPanelProbe.h"
#include "support/MessagePump.h"
#include "support/Paint.h"
#include "window/MainPanel.h"
#include "window/WorkNotices.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
juce::AlertWindow* modalBox()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// A panel in a window of its own on the display, as the editor shows it.
struct PanelOnScreen
{
    explicit PanelOnScreen (MarlockProcessor& p) : panel (std::make_unique<MainPanel> (p))
    {
        panel->setBounds (0, 0, 1400, 900);
        panel->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        panel->setVisible (true);
    }

    // What one tick of the panel's timer shows: the box it opened, or nullptr.
    juce::AlertWindow* tick()
    {
        MainPanelProbe::tick (*panel);
        testing_support::pumpMessagesFor (20);
        return modalBox();
    }

    std::unique_ptr<MainPanel> panel;
};

struct UnkeptWork : DataFolderTest
{
    void SetUp() override
    {
        if (! testing_support::haveDisplay())
            GTEST_SKIP() << "needs a display";
        DataFolderTest::SetUp();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        testing_support::pumpMessagesFor (20);
        mlx::setDataFolderForTests (sandbox);
        DataFolderTest::TearDown();
    }

    const juce::File sandbox = folder();
    MarlockProcessor processor;
};

void close (juce::AlertWindow& box)
{
    box.exitModalState (0);
    testing_support::pumpMessagesFor (20);
}
} // namespace

TEST_F (UnkeptWork, NoFolderForTheFilesIsToldOnceWhenAWindowShows)
{
    const auto blocked = writeText (folder().getChildFile ("blocked"), "a file where a folder belongs");
    const auto data = blocked.getChildFile ("Tarnwick/Marlock");
    mlx::setDataFolderForTests (data);

    PanelOnScreen first (processor);
    auto* box = first.tick();
    ASSERT_NE (box, nullptr) << "nothing told that the files are not kept";
    EXPECT_EQ (box->getName(), "Marlock presets");
    const auto text = box->getDescription();
    EXPECT_TRUE (text.contains (data.getFullPathName() + ": " + blocked.getFullPathName() + " is not a folder")) << text;
    EXPECT_TRUE (text.contains ("Your favourites, settings and your presets are not kept.")) << text;
    testing_support::savePicture (box->createComponentSnapshot (box->getLocalBounds()), "files-not-kept.png");
    close (*box);

    EXPECT_EQ (first.tick(), nullptr) << "told twice";
    PanelOnScreen second (processor);
    EXPECT_EQ (second.tick(), nullptr) << "told again by another window of the same start";

    // A failed save of a setting is not told once more: the user knows already.
    mlx::saveSettings ({ { "skin", "OLIVE" } });
    EXPECT_EQ (first.tick(), nullptr);
}

TEST_F (UnkeptWork, AStarThatCannotBeStoredIsToldOnce)
{
    PanelOnScreen shown (processor);
    EXPECT_EQ (shown.tick(), nullptr) << "a box while the files are kept";

    // A folder where the favourites file belongs: nothing can be written there.
    ASSERT_TRUE (folder().getChildFile ("Favorites.xml").createDirectory());
    mlx::setFavorite ("factory:Golden Ripple", true);
    auto* box = shown.tick();
    ASSERT_NE (box, nullptr) << "the lost star was not told";
    EXPECT_EQ (box->getName(), "Marlock presets");
    const auto text = box->getDescription();
    EXPECT_TRUE (text.contains ("was not saved to " + folder().getChildFile ("Favorites.xml").getFullPathName() + ": ")) << text;
    close (*box);

    mlx::setFavorite ("factory:Deep Pad", true);
    mlx::saveSettings ({ { "skin", "OLIVE" } });
    EXPECT_EQ (shown.tick(), nullptr) << "a box per click";
}

// A window that is not on the screen tells nothing: the user would not see it.
TEST_F (UnkeptWork, NothingIsToldWhileNoWindowShows)
{
    ASSERT_TRUE (folder().getChildFile ("Settings.xml").createDirectory());
    mlx::saveSettings ({ { "skin", "OLIVE" } });
    MainPanel hidden (processor);
    MainPanelProbe::tick (hidden);
    testing_support::pumpMessagesFor (20);
    EXPECT_EQ (modalBox(), nullptr);

    PanelOnScreen shown (processor);
    EXPECT_NE (shown.tick(), nullptr) << "the failure was forgotten before a window showed";
}
