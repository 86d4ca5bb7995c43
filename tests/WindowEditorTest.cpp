#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "presets/Settings.h"
#include "support/DataFolderFixture.h"
#include "support/OpenEditor.h"
#include "support/MessagePump.h"
#include "support/Paint.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <limits>

using testing_support::OpenEditor;

namespace
{
using EditorScale = DataFolderTest;

const juce::Identifier uiScale { "uiScale" };

juce::Rectangle<int> sizeOf (const juce::Component& c) { return { c.getWidth(), c.getHeight() }; }

// The editor's corner resizer, as a plain component (its mouse handlers are public there).
juce::Component* cornerResizer (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            return child;
    return nullptr;
}

// The window, the panel's layout and the stored property agree on one scale.
void expectScale (MarlockProcessor& processor, MarlockEditor& editor, float scale, int width, int height)
{
    EXPECT_FLOAT_EQ (editor.currentScale(), scale);
    EXPECT_EQ (sizeOf (editor), juce::Rectangle<int> (width, height));
    EXPECT_EQ (editor.mainPanel().getBounds(), juce::Rectangle<int> (0, 0, 1400, 900));
    EXPECT_EQ (editor.mainPanel().getTransform(), juce::AffineTransform::scale (scale));
    EXPECT_DOUBLE_EQ ((double) processor.apvts.state[uiScale], (double) scale);
}
} // namespace

TEST_F (EditorScale, StartsFromTheSettingOrTheRestoredState)
{
    struct Case
    {
        const char* setting; // nullptr: no settings file
        juce::var property;  // void: no state property
        float scale;
        int width, height;
    };
    const Case cases[] = {
        { nullptr, {}, 0.8f, 1120, 720 },
        { "5", {}, 1.6f, 2240, 1440 },
        { "0.3", {}, 0.5f, 700, 450 },
        { "abc", {}, 0.8f, 1120, 720 },
        { "-1", {}, 0.8f, 1120, 720 },
        { "0", {}, 0.8f, 1120, 720 },
        { "1.25x", {}, 1.25f, 1750, 1125 },
        { "0.8", 1.2, 1.2f, 1680, 1080 },
        { "1.0", "abc", 0.5f, 700, 450 }, // the state is clamped, not tested for being positive
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.setting != nullptr ? c.setting : "(none)") + " / " + c.property.toString());
        clear();
        if (c.setting != nullptr)
            mlx::saveSettings ({ { "uiScale", c.setting } });
        MarlockProcessor processor;
        if (! c.property.isVoid())
            processor.apvts.state.setProperty (uiScale, c.property, nullptr);
        OpenEditor editor (processor);
        ASSERT_NE (editor.editor, nullptr);
        expectScale (processor, *editor, c.scale, c.width, c.height);
    }
}

TEST_F (EditorScale, ApplyScaleTestsFinitenessBeforeClamping)
{
    MarlockProcessor processor;
    OpenEditor editor (processor);

    editor->applyScale (1.15f); // the gear menu's 115 %
    expectScale (processor, *editor, 1.15f, 1610, 1035);

    editor->applyScale (std::numeric_limits<float>::infinity());
    expectScale (processor, *editor, 0.8f, 1120, 720);
    editor->applyScale (1.0f);
    editor->applyScale (std::numeric_limits<float>::quiet_NaN());
    expectScale (processor, *editor, 0.8f, 1120, 720);
    editor->applyScale (-std::numeric_limits<float>::infinity());
    expectScale (processor, *editor, 0.8f, 1120, 720);

    editor->applyScale (9.0f);
    expectScale (processor, *editor, 1.6f, 2240, 1440);
    editor->applyScale (0.1f);
    expectScale (processor, *editor, 0.5f, 700, 450);

    // The panel's own request goes the same way.
    ASSERT_TRUE (editor->mainPanel().onScale != nullptr);
    editor->mainPanel().onScale (0.6f);
    expectScale (processor, *editor, 0.6f, 840, 540);

    // Limits and ratio for the host and the corner resizer.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1400.0 / 900.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 700);
    EXPECT_EQ (constrainer->getMinimumHeight(), 450);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2240);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1440);
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (EditorScale, FollowsTheCornerAndTheHost)
{
    MarlockProcessor processor;
    OpenEditor editor (processor);
    auto* corner = cornerResizer (*editor);
    ASSERT_NE (corner, nullptr);
    EXPECT_TRUE (corner->isVisible());

    // A drag of the corner from 1120 wide to 1050 wide.
    testing_support::drag (*corner, { 8.0f, 8.0f }, { { 8.0f - 70.0f, 8.0f - 45.0f } });
    expectScale (processor, *editor, 0.75f, 1050, 675);

    // A host forcing a size outside the limits still gives a legal scale, from the width alone.
    editor->setSize (3000, 100);
    EXPECT_FLOAT_EQ (editor->currentScale(), 1.6f);
    EXPECT_EQ (editor->mainPanel().getTransform(), juce::AffineTransform::scale (1.6f));
    editor->setSize (500, 900);
    EXPECT_FLOAT_EQ (editor->currentScale(), 0.5f);
    EXPECT_DOUBLE_EQ ((double) processor.apvts.state[uiScale], 0.5);
}

TEST_F (EditorScale, ClosingWritesThreeDecimalsAndChangesNothingUntouched)
{
    {
        MarlockProcessor processor;
        OpenEditor (processor).close();
        EXPECT_EQ (mlx::getSetting ("uiScale", "none"), "0.800");
        OpenEditor (processor).close(); // a second editor on the same processor
        EXPECT_EQ (mlx::getSetting ("uiScale", "none"), "0.800");
    }
    {
        MarlockProcessor processor;
        OpenEditor editor (processor);
        editor->applyScale (1.1234f);
        editor.close();
        EXPECT_EQ (mlx::getSetting ("uiScale", "none"), "1.123");
    }
    // The next start reads back the rounded scale.
    MarlockProcessor processor;
    OpenEditor editor (processor);
    EXPECT_FLOAT_EQ (editor->currentScale(), 1.123f);
    EXPECT_EQ (sizeOf (*editor), juce::Rectangle<int> (1572, 1011));
}

TEST_F (EditorScale, EditorResizerAndPanelShareThePanelsLook)
{
    MarlockProcessor processor;
    OpenEditor editor (processor);
    auto& panel = editor->mainPanel();
    auto* look = dynamic_cast<theme::Look*> (&panel.getLookAndFeel());
    ASSERT_NE (look, nullptr);
    EXPECT_EQ (&editor->getLookAndFeel(), look);
    ASSERT_NE (cornerResizer (*editor), nullptr);
    EXPECT_EQ (&cornerResizer (*editor)->getLookAndFeel(), look);
    for (auto* child : panel.getChildren())
        EXPECT_EQ (&child->getLookAndFeel(), look);

    // A second editor of the process has a look of its own.
    MarlockProcessor other;
    OpenEditor second (other);
    EXPECT_NE (&second->getLookAndFeel(), look);
}

TEST_F (EditorScale, MenusOpenWithThePanelsLookAndCloseWithTheWindow)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs a display";
    MarlockProcessor processor;
    OpenEditor editor (processor);
    auto& panel = editor->mainPanel();
    const auto* look = &panel.getLookAndFeel();

    // The middle third of the space mode selector opens its list of modes.
    auto* modes = panel.controlFor (mlx::pSpaceMode);
    ASSERT_NE (modes, nullptr);
    testing_support::click (*modes, { (float) modes->getWidth() / 2.0f, (float) modes->getHeight() - 10.0f });

    juce::Component* menu = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    const auto windowsBefore = desktop.getNumComponents();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isCurrentlyModal())
            menu = c;
    ASSERT_NE (menu, nullptr) << "no list opened";
    EXPECT_EQ (&menu->getLookAndFeel(), look);

    // Closing the window takes its menus with it: none stays on screen or keeps the look.
    editor.close();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        EXPECT_FALSE (desktop.getComponent (i)->isVisible() && desktop.getComponent (i)->isCurrentlyModal());
    EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return desktop.getNumComponents() < windowsBefore; }, 10000));
}
