// The window never grows beyond the user area of the display it is on: a size that does
// not fit is brought down to the largest that does, keeping the ratio, and the corner
// stops at the display's edge.
#include "engine/PluginProcessor.h"
#include "support/DataFolderFixture.h"
#include "support/MessagePump.h"
#include "support/OpenEditor.h"
#include "support/Paint.h"
#include "support/SyntheticMouse.h"
#include "window/ScreenFit.h"

#include <gtest/gtest.h>

namespace
{
using juce::Point;
using juce::Rectangle;

const Point<int> canvas { 1400, 900 };

// A frame around the editor as a window draws one: a title bar and a thin border.
constexpr int titleBar = 28, border = 3;

// A top-level window that, like the standalone's, follows its content's size.
struct Frame : juce::Component
{
    explicit Frame (juce::Component& content)
    {
        addAndMakeVisible (content);
        content.setTopLeftPosition (border, titleBar);
        childBoundsChanged (&content);
    }

    void childBoundsChanged (juce::Component* child) override
    {
        setSize (child->getWidth() + 2 * border, child->getHeight() + titleBar + border);
    }
};

juce::Component* cornerResizer (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            return child;
    return nullptr;
}
} // namespace

TEST (ScreenFit, LargestScaleThatFitsKeepsTheRatioAndTheRoundedSize)
{
    struct Case
    {
        const char* name;
        float wanted;
        Point<int> room;
        float expected;
    };
    const Case cases[] = {
        { "fits as it is", 1.0f, { 1920, 1170 }, 1.0f },
        { "150 % on a 1920 x 1200 screen, height bound", 1.5f, { 1914, 1169 }, 1.299f },
        { "width bound", 1.6f, { 1300, 1400 }, 0.928f },
        { "exactly the default size", 0.8f, { 1120, 720 }, 0.8f },
        { "one pixel short of it", 0.8f, { 1119, 720 }, 0.799f },
        { "a room below the smallest size keeps the smallest", 1.0f, { 600, 400 }, 0.5f },
        { "a small screen, 1280 x 800", 1.5f, { 1274, 769 }, 0.854f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto s = screenfit::largestScale (c.wanted, 0.5f, canvas, c.room);
        EXPECT_NEAR (s, c.expected, 1e-4f);
        if (c.expected > 0.5f)
        {
            EXPECT_LE (juce::roundToInt (1400.0f * s), c.room.x);
            EXPECT_LE (juce::roundToInt (900.0f * s), c.room.y);
            // And a thousandth more would not fit.
            const auto more = (float) (juce::roundToInt (1000.0f * s) + 1) / 1000.0f;
            if (s < c.wanted)
            {
                EXPECT_TRUE (juce::roundToInt (1400.0f * more) > c.room.x || juce::roundToInt (900.0f * more) > c.room.y);
            }
        }
    }
}

TEST (ScreenFit, AWindowIsMovedByAsLittleAsPutsItInside)
{
    const Rectangle<int> area (0, 0, 1920, 1200);
    EXPECT_EQ (screenfit::keptInside ({ 100, 100, 800, 600 }, area), Rectangle<int> (100, 100, 800, 600));
    EXPECT_EQ (screenfit::keptInside ({ 1500, 900, 800, 600 }, area), Rectangle<int> (1120, 600, 800, 600));
    EXPECT_EQ (screenfit::keptInside ({ -40, -10, 800, 600 }, area), Rectangle<int> (0, 0, 800, 600));
    // Larger than the area: its top-left corner stays on the screen.
    EXPECT_EQ (screenfit::keptInside ({ 300, 200, 2000, 1300 }, area), Rectangle<int> (0, 0, 2000, 1300));
}

TEST_F (DataFolderTest, AWindowLargerThanItsDisplayIsBroughtDownAndItsCornerStopsAtTheEdge)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs an X display";

    MarlockProcessor processor;
    processor.apvts.state.setProperty ("uiScale", 1.6, nullptr);
    testing_support::OpenEditor editor (processor);
    ASSERT_FLOAT_EQ (editor->currentScale(), 1.6f) << "not in a window yet: nothing to fit";

    Frame window (*editor);
    window.setTopLeftPosition (40, 30);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    testing_support::pumpMessagesFor (100);

    const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds())->userArea;
    const auto room = Point<int> (area.getWidth() - 2 * border, area.getHeight() - titleBar - border);
    const auto fit = screenfit::largestScale (1.6f, 0.5f, canvas, room);
    ASSERT_LT (fit, 1.6f) << "the test display must be smaller than the largest window";
    EXPECT_FLOAT_EQ (editor->currentScale(), fit);
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (1400.0f * fit));
    EXPECT_EQ (editor->getHeight(), juce::roundToInt (900.0f * fit));
    EXPECT_TRUE (area.contains (window.getScreenBounds())) << window.getScreenBounds().toString() << " in " << area.toString();
    EXPECT_DOUBLE_EQ ((double) processor.apvts.state["uiScale"], (double) fit);

    // The gear menu's largest size comes down the same way.
    editor->applyScale (1.5f);
    EXPECT_FLOAT_EQ (editor->currentScale(), juce::jmin (1.5f, fit));
    EXPECT_TRUE (area.contains (window.getScreenBounds()));

    // A smaller window placed near the bottom-right corner: its corner stops at the edge.
    editor->applyScale (0.8f);
    window.setTopLeftPosition (area.getRight() - window.getWidth() - 200, area.getBottom() - window.getHeight() - 100);
    testing_support::pumpMessagesFor (50);
    auto* corner = cornerResizer (*editor);
    ASSERT_NE (corner, nullptr);
    testing_support::drag (*corner, { 8.0f, 8.0f }, { { 8.0f + 900.0f, 8.0f + 600.0f } });
    EXPECT_GT (editor->currentScale(), 0.8f);
    EXPECT_LE (window.getScreenBounds().getRight(), area.getRight());
    EXPECT_LE (window.getScreenBounds().getBottom(), area.getBottom());
    // ...and only there: 100 pixels further down were all it had.
    EXPECT_GE (window.getScreenBounds().getBottom(), area.getBottom() - 2);
}
