// The window never grows beyond the user area of the display it is on: a size that does
// not fit is brought down to the largest that does, keeping the ratio, and the corner
// stops at the display's edge. The scale so brought down is the display's: the user's own
// is the one kept. A size the window is given that the user did not make is no scale.
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, ...) come after the test framework's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "engine/PluginProcessor.h"
#include "presets/Settings.h"
#include "support/DataFolderFixture.h"
#include "support/MessagePump.h"
#include "support/OpenEditor.h"
#include "support/Paint.h"
#include "window/ScreenFit.h"

#include <optional>

namespace
{
using juce::Point;
using juce::Rectangle;

const Point<int> canvas { 1400, 900 };

// A frame around the editor as a window draws one: a title bar and a thin border.
constexpr int titleBar = 28, border = 3;

// A top-level window like the standalone's: it follows its content's size, and hands a
// size it is given from outside (by the X server, for a window manager) down to its
// content through the content's limits.
struct Frame : juce::Component
{
    explicit Frame (juce::AudioProcessorEditor& e) : editor (e)
    {
        addAndMakeVisible (editor);
        editor.setTopLeftPosition (border, titleBar);
        childBoundsChanged (&editor);
    }

    void childBoundsChanged (juce::Component* child) override
    {
        const juce::ScopedValueSetter<bool> following (followingContent, true);
        setSize (child->getWidth() + 2 * border, child->getHeight() + titleBar + border);
    }

    void resized() override
    {
        if (! followingContent)
            editor.setBoundsConstrained ({ border, titleBar, getWidth() - 2 * border, getHeight() - titleBar - border });
    }

    juce::AudioProcessorEditor& editor;
    bool followingContent = false;
};

// The window on the desktop, placed at `at`.
void showAt (Frame& window, Point<int> at)
{
    window.setTopLeftPosition (at);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    testing_support::pumpMessagesFor (100);
}

// A press, moves and a release of the left button as the framework's mouse takes them
// from the X server, in the window's coordinates.
void dragInWindow (juce::Component& window, Point<float> from, Point<float> to)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    auto time = juce::Time::currentTimeMillis();
    const auto send = [&] (Point<float> p, juce::ModifierKeys buttons) {
        juce::ModifierKeys::currentModifiers = buttons;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, buttons, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, ++time);
    };
    const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
    send (from, {});
    send (from, held);
    for (int step = 1; step <= 10; ++step)
        send (from + (to - from) * ((float) step / 10.0f), held);
    send (to, {});
}

// What a window manager does when it answers an earlier request late: the window is
// given a size (and place) it had asked for before, from another client of the X server.
void answerLate (juce::Component& window, Rectangle<int> bounds)
{
    auto* x11 = juce::X11Symbols::getInstance();
    auto* other = x11->xOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    x11->xMoveResizeWindow (other, (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle(), bounds.getX(),
                            bounds.getY(), (unsigned) bounds.getWidth(), (unsigned) bounds.getHeight());
    x11->xSync (other, False);
    x11->xCloseDisplay (other);
}

// Each width a window takes, however briefly.
struct WidthsSeen : juce::ComponentListener
{
    explicit WidthsSeen (juce::Component& c) : watched (c) { watched.addComponentListener (this); }
    ~WidthsSeen() override { watched.removeComponentListener (this); }
    void componentMovedOrResized (juce::Component& c, bool, bool) override { widths.add (c.getWidth()); }

    juce::Component& watched;
    juce::Array<int> widths;
};

// The bounds of a window around an editor of `width` x `height`, the window at (x, y).
Rectangle<int> framed (int x, int y, int width, int height)
{
    return { x, y, width + 2 * border, height + titleBar + border };
}

// An editor at the default scale in a window like the standalone's, shown at (60, 40),
// and each width that window takes.
struct FramedEditor : DataFolderTest
{
    void SetUp() override
    {
        DataFolderTest::SetUp();
        if (! testing_support::haveDisplay())
            GTEST_SKIP() << "needs an X display";
        editor.emplace (processor);
        window.emplace (**editor);
        showAt (*window, { 60, 40 });
        sizes.emplace (*window);
        ASSERT_FLOAT_EQ ((*editor)->currentScale(), 0.8f);
        asked = window->getBounds();
    }

    void TearDown() override
    {
        sizes.reset();
        window.reset();
        editor.reset();
        DataFolderTest::TearDown();
    }

    MarlockProcessor processor;
    std::optional<testing_support::OpenEditor> editor;
    std::optional<Frame> window;
    std::optional<WidthsSeen> sizes;
    Rectangle<int> asked;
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
    showAt (window, { 40, 30 });

    const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds())->userArea;
    const auto room = Point<int> (area.getWidth() - 2 * border, area.getHeight() - titleBar - border);
    const auto fit = screenfit::largestScale (1.6f, 0.5f, canvas, room);
    ASSERT_LT (fit, 1.6f) << "the test display must be smaller than the largest window";
    EXPECT_FLOAT_EQ (editor->currentScale(), fit);
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (1400.0f * fit));
    EXPECT_EQ (editor->getHeight(), juce::roundToInt (900.0f * fit));
    EXPECT_TRUE (area.contains (window.getScreenBounds())) << window.getScreenBounds().toString() << " in " << area.toString();
    // The display's scale, not the user's: the user's stays stored, for a larger display.
    EXPECT_FLOAT_EQ (editor->askedScale(), 1.6f);
    EXPECT_FLOAT_EQ ((float) (double) processor.apvts.state["uiScale"], 1.6f);

    // The gear menu's largest size comes down the same way, and is kept as asked.
    editor->applyScale (1.5f);
    EXPECT_FLOAT_EQ (editor->currentScale(), juce::jmin (1.5f, fit));
    EXPECT_TRUE (area.contains (window.getScreenBounds()));
    EXPECT_FLOAT_EQ ((float) (double) processor.apvts.state["uiScale"], 1.5f);

    // A smaller window placed near the bottom-right corner: its corner, dragged, stops at
    // the edge, and the size dragged to is the user's.
    editor->applyScale (0.8f);
    window.setTopLeftPosition (area.getRight() - window.getWidth() - 200, area.getBottom() - window.getHeight() - 100);
    testing_support::pumpMessagesFor (50);
    auto* corner = cornerResizer (*editor);
    ASSERT_NE (corner, nullptr);
    const auto grip = window.getLocalPoint (corner, Point<float> (8.0f, 8.0f));
    dragInWindow (window, grip, grip + Point<float> (900.0f, 600.0f));
    EXPECT_GT (editor->currentScale(), 0.8f);
    EXPECT_LE (window.getScreenBounds().getRight(), area.getRight());
    EXPECT_LE (window.getScreenBounds().getBottom(), area.getBottom());
    // ...and only there: 100 pixels further down were all it had.
    EXPECT_GE (window.getScreenBounds().getBottom(), area.getBottom() - 2);
    EXPECT_FLOAT_EQ (editor->askedScale(), editor->currentScale());
    EXPECT_FLOAT_EQ ((float) (double) processor.apvts.state["uiScale"], editor->currentScale());
}

// A window manager answering earlier requests late gives the window sizes nobody asks for
// any more: the smallest that the limits make of the window's first size, one just short
// of the asked one. Each is followed by the asked size again; the stored scale never moves.
TEST_F (FramedEditor, ASizeTheWindowIsGivenThatNobodyAskedForIsNoScale)
{
    auto& editor = *this->editor;
    auto& window = *this->window;
    for (const auto stale : { framed (0, 0, 700, 450), framed (60, 40, 1114, 716) })
    {
        SCOPED_TRACE (stale.toString());
        answerLate (window, stale);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (testing_support::pumpMessagesUntil ([&] { return sizes->widths.contains (stale.getWidth()); }, 2000))
            << "the window was not given the stale size";
        EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return window.getWidth() == asked.getWidth(); }, 2000))
            << "the window stayed at " << window.getBounds().toString();
        sizes->widths.clear();
        EXPECT_EQ (editor->getWidth(), 1120);
        EXPECT_EQ (editor->getHeight(), 720);
        EXPECT_FLOAT_EQ (editor->currentScale(), 0.8f);
        EXPECT_FLOAT_EQ ((float) (double) processor.apvts.state["uiScale"], 0.8f);
    }
    editor.close();
    EXPECT_EQ (mlx::getSetting ("uiScale", "none"), "0.800");
}

TEST (ScreenFit, ThePanelLiesWholeAndCentredInWhateverSizeItIsGiven)
{
    struct Case
    {
        const char* name;
        Point<int> size;
        float scale;
        Point<int> offset;
    };
    const Case cases[] = {
        { "the panel's own shape", { 1120, 720 }, 0.8f, { 0, 0 } },
        { "a tall tile, width bound", { 952, 1046 }, 0.68f, { 0, 217 } },
        { "a wide tile, height bound", { 1912, 506 }, 506.0f / 900.0f, { 562, 0 } },
        { "a whole large screen, at most 1.6", { 3832, 2126 }, 1.6f, { 796, 343 } },
        { "smaller than the smallest scale: smaller still, never cut", { 630, 400 }, 0.444444f, { 4, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto s = screenfit::scaleInside (c.size, canvas, 1.6f);
        EXPECT_NEAR (s, c.scale, 1e-5f);
        EXPECT_LE (1400.0f * s, (float) c.size.x + 1e-3f);
        EXPECT_LE (900.0f * s, (float) c.size.y + 1e-3f);
        EXPECT_EQ (screenfit::centredOffset (c.size, canvas, s), c.offset);
    }
}

// A window manager that holds the window at a size of its own (as a tiling one does): the
// app asks once for the asked size again, and when the same size comes back it takes it.
// The editor fills the window, the panel shows whole in it, as large as fits and centred,
// the rest one plain colour; the stored scale stays the user's.
TEST_F (FramedEditor, ASizeTheWindowManagerHoldsIsFilledWithTheWholePanel)
{
    auto& editor = *this->editor;
    auto& window = *this->window;
    const auto held = framed (60, 40, 960, 1046);
    answerLate (window, held);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&] { return sizes->widths.contains (held.getWidth()); }, 2000))
        << "the window was not given the size";
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&] { return window.getWidth() == asked.getWidth(); }, 2000))
        << "the asked size was not asked for again: " << window.getBounds().toString();
    // The request on its way to the X server before the window manager's word comes again.
    juce::X11Symbols::getInstance()->xSync (juce::XWindowSystem::getInstance()->getDisplay(), False);

    // The same size once more: the window manager holds it.
    sizes->widths.clear();
    answerLate (window, held);
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&] { return sizes->widths.contains (held.getWidth()); }, 2000))
        << "the window was not given the size again";
    testing_support::pumpMessagesFor (300);
    EXPECT_EQ (window.getBounds(), held) << "the app asked again";
    EXPECT_EQ (editor->getBounds(), Rectangle<int> (border, titleBar, 960, 1046));
    const auto scale = 960.0f / 1400.0f;
    EXPECT_FLOAT_EQ (editor->currentScale(), scale);
    const auto panel = editor->mainPanel().getBoundsInParent();
    const auto top = (1046 - juce::roundToInt (900.0f * scale)) / 2;
    EXPECT_EQ (panel, juce::Rectangle<float> (0.0f, (float) top, 960.0f, 900.0f * scale).getSmallestIntegerContainer());
    EXPECT_FLOAT_EQ (editor->askedScale(), 0.8f);
    EXPECT_FLOAT_EQ ((float) (double) processor.apvts.state["uiScale"], 0.8f);

    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
    const juce::Colour plain (0xff07080a);
    for (const auto p : { Point<int> (480, 2), Point<int> (480, panel.getY() - 1), Point<int> (480, panel.getBottom() + 1),
                          Point<int> (2, 1040 - 30) })
        EXPECT_EQ (picture.getPixelAt (p.x, p.y), plain) << p.toString();
    EXPECT_NE (picture.getPixelAt (480, panel.getCentreY()), plain);
    window.removeFromDesktop();
}

// A window manager's late answer that puts the window where the framework made it, at the
// screen's corner, at its size: the window goes back where the framework put it. A place
// the window manager gives again after that is held, and kept.
TEST_F (FramedEditor, APlaceNobodyAskedForIsAskedBackOnceAndThenKept)
{
    auto& window = *this->window;
    const auto moved = [&] (juce::Point<int> to) {
        answerLate (window, asked.withPosition (to));
        return testing_support::pumpMessagesUntil ([&] { return window.getPosition() == to; }, 2000);
    };
    ASSERT_TRUE (moved ({ 0, 0 })) << "the window was not moved";
    EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return window.getPosition() == asked.getPosition(); }, 2000))
        << "the window stayed at " << window.getBounds().toString();
    juce::X11Symbols::getInstance()->xSync (juce::XWindowSystem::getInstance()->getDisplay(), False);

    ASSERT_TRUE (moved ({ 0, 0 }));
    testing_support::pumpMessagesFor (300);
    EXPECT_EQ (window.getBounds(), asked.withPosition (0, 0)) << "the window manager's place was not kept";
    for (const auto width : sizes->widths)
        EXPECT_EQ (width, asked.getWidth()) << "the size changed";
}
