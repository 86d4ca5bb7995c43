/*
 * Drives the sequencer view with synthetic mouse events and button callbacks, and checks the
 * pattern that reaches the processor. The view keeps a copy of the processor's pattern: an edit is
 * written to the processor at once, while a change from elsewhere reaches the copy through a
 * change message, so cases that wait for one pump the message loop. The fixture supplies the
 * gestures and the positions of steps and lanes; a probe reads the view's private state, such as
 * its random generator, cached layer and playhead. Later cases render audio through a host driver,
 * take a screenshot and look at the view inside the full editor.
 */
#include <gtest/gtest.h>

#include "core/Chords.h"
#include "core/LaneRandomiser.h"
#include "core/ParamIndex.h"
#include "look/Look.h"
#include "presets/PresetList.h"
#include "support/HostDriver.h"
#include "support/MessagePump.h"
#include "support/OpenEditor.h"
#include "support/Paint.h"
#include "support/ProcessorProbe.h"
#include "support/SequencerViewProbe.h"
#include "support/SyntheticMouse.h"
#include "window/SequencerEditing.h"
#include "window/SequencerLayout.h"
#include "support/ChordRows.h"

namespace Lane = mlx::Lane;

namespace
{
using testing_support::firstChordOf;
using Probe = SequencerViewProbe;

const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
// Control with the left button is the second way to ask for a context click, so the view must
// treat it like the right button.
const juce::ModifierKeys controlLeft { juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier };

// Counts the change messages of one broadcaster while it lives. It unregisters itself on
// destruction, so the broadcaster must outlive it.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    // Lets every queued change message arrive, then counts from zero.
    void settle()
    {
        testing_support::pumpMessagesFor (30);
        count = 0;
    }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// The view at the panel's size over a blank pattern; a mouse with explicit buttons and keys.
class SequencerViewTest : public ::testing::Test
{
protected:
    SequencerViewTest()
    {
        // This is the size the panel gives the view, so 16 columns are 76 pixels wide and stepX
        // can work with a fixed area of 1216.
        view.setSize (1372, 266);
        // The blank pattern gives each case known values: gates off, velocity 100, lanes 16 long.
        processor.setPattern (mlx::Pattern());
    }

    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods = leftButton, int clicks = 1)
    {
        return testing_support::syntheticMouse (view, p, p, mods, clicks);
    }

    // The handlers are called directly, so an edit is finished when the call returns and needs no
    // message pumping.
    void press (float x, float y, juce::ModifierKeys mods = leftButton) { view.mouseDown (event ({ x, y }, mods)); }
    // A drag always carries the left button, even after a right press. A view that looked only at
    // the current buttons would therefore start painting; it has to remember what the press was.
    void dragTo (float x, float y) { view.mouseDrag (event ({ x, y })); }
    void release (float x, float y) { view.mouseUp (event ({ x, y })); }
    void click (float x, float y, juce::ModifierKeys mods = leftButton)
    {
        press (x, y, mods);
        release (x, y);
    }
    void doubleClick (float x, float y)
    {
        // Two full clicks come before the double-click callback, as JUCE delivers them, so both
        // have already changed the pattern by then.
        click (x, y);
        click (x, y);
        view.mouseDoubleClick (event ({ x, y }, leftButton, 2));
    }
    void wheel (float x, float y, float deltaY)
    {
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        view.mouseWheelMove (event ({ x, y }, {}), details);
    }

    void tool (const juce::String& name)
    {
        // Calling onClick directly avoids the asynchronous triggerClick, and it works on a
        // disabled button too. FAIL returns from this helper alone, which is why it returns void;
        // the calling test goes on.
        for (auto* child : view.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getName() == name)
                return button->onClick();
        FAIL() << "no button " << name;
    }

    juce::TextButton* button (const juce::String& name)
    {
        // Gives null when no child has the name, or when the first one that does is not a text
        // button.
        for (auto* child : view.getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::TextButton*> (child);
        return nullptr;
    }

    // Another part of the program replaces the pattern (a preset, a restored state).
    void replacePattern (const std::function<void (mlx::Pattern&)>& change)
    {
        // The whole pattern is copied, changed and set again, so the view learns of it only by
        // message and may hold the older pattern when this returns.
        auto p = processor.pattern;
        change (p);
        processor.setPattern (p);
    }

    // The middle of a column: step 0 of 16 is at 144 + 76 / 2 = 182.
    static float stepX (int step, int steps = 16) { return 144.0f + (1216.0f / (float) steps) * ((float) step + 0.5f); }
    static float laneY (int lane) { return seq::rowTop (lane) + seq::rowHeight (lane) / 2.0f; }
    // The length handle spans x 78 to 118. Its left half shortens the lane and its right half
    // lengthens it; 88 and 108 are the middles of the halves.
    static constexpr float handleMinus = 88.0f;
    static constexpr float handlePlus = 108.0f;

    // Reads the processor's pattern and not the view's copy, so a passing check shows that the
    // edit was handed over.
    const mlx::Pattern::Lane& played (int lane) const { return processor.pattern.lanes[lane]; }
    float param (int index) const { return processor.rawParams[(size_t) index]->load(); }

    // The view refers to the processor, so the processor is declared first and destroyed last.
    MarlockProcessor processor;
    SequencerView view { processor };
};
} // namespace

TEST_F (SequencerViewTest, StartsFromTheProcessorsPatternAndFollowsItsChanges)
{
    MarlockProcessor fresh;
    SequencerView other (fresh);
    EXPECT_TRUE (Probe::pattern (other) == fresh.pattern);

    replacePattern ([] (mlx::Pattern& p) { p.lanes[Lane::chance].length = 3; });
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&] { return Probe::pattern (view).lanes[Lane::chance].length == 3; }, 10000));
    EXPECT_TRUE (Probe::pattern (view) == processor.pattern);
}

TEST_F (SequencerViewTest, AnEditStartsFromAPatternLoadedElsewhere)
{
    // The change message of a preset load has not arrived yet when the user clicks:
    // the click edits the loaded pattern instead of bringing back the old one.
    replacePattern ([] (mlx::Pattern& p) {
        p.lanes[Lane::steps].values[3] = 1.0f;
        p.lanes[Lane::delay].length = 7;
    });
    // No messages are pumped between the replacement and the click, so the view has to fetch the
    // current pattern itself before it edits.
    click (stepX (9), laneY (0));
    EXPECT_EQ (played (0).values[3], 1.0f);
    EXPECT_EQ (played (0).values[9], 1.0f);
    EXPECT_EQ (played (5).length, 7);

    replacePattern ([] (mlx::Pattern& p) { p.lanes[Lane::note].length = 12; });
    tool ("DOUBLE");
    EXPECT_EQ (played (2).length, 24);
    EXPECT_EQ (played (5).length, 14);
    // Step 19 is the copy of step 3 (3 + 16), so the gate set by the first replacement has
    // survived both edits.
    EXPECT_EQ (played (0).values[19], 1.0f);
}

TEST_F (SequencerViewTest, LengthHandleClicksAndDrags)
{
    ChangeCounter published (processor.patternBroadcaster);
    const auto y = laneY (3);

    // From 16, the minus half gives 15, and the two plus clicks that follow give 16 and 17.
    click (handleMinus, y);
    EXPECT_EQ (played (3).length, 15);
    click (handlePlus, y);
    press (handlePlus, y);
    release (handlePlus, y + 2.0f); // a release within two pixels is still a click
    EXPECT_EQ (played (3).length, 17);
    EXPECT_TRUE (Probe::pattern (view) == processor.pattern);

    // At the ends the length stays, and the pattern goes out all the same.
    for (auto [length, x] : { std::pair { 1, handleMinus }, { 32, handlePlus } })
    {
        // The capture names length again because C++17 lambdas cannot capture a structured binding
        // directly.
        replacePattern ([length = length] (mlx::Pattern& p) { p.lanes[Lane::velocity].length = length; });
        // The replacement sends a message of its own; it has to be gone before the click, or it
        // would be counted as the click's.
        published.settle();
        click (x, y);
        EXPECT_EQ (played (3).length, length);
        EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return published.count > 0; }, 10000)) << length;
    }

    replacePattern ([] (mlx::Pattern& p) { p.lanes[Lane::velocity].length = 16; });
    // Six pixels make one step: 5 up change nothing and 12 up give 18. The release must not count
    // as a click on the minus half as well, which would make it 17.
    press (handleMinus, y);
    dragTo (handleMinus, y - 5.0f);
    EXPECT_EQ (played (3).length, 16);
    dragTo (handleMinus, y - 12.0f);
    EXPECT_EQ (played (3).length, 18);
    release (handleMinus, y - 12.0f);
    EXPECT_EQ (played (3).length, 18);

    // 400 pixels down are far more steps than the lane has, so the length stops at 1.
    press (handlePlus, y);
    dragTo (handlePlus, y + 400.0f);
    release (handlePlus, y + 400.0f);
    EXPECT_EQ (played (3).length, 1);

    press (handlePlus, y);
    dragTo (handlePlus, y - 5.0f);
    release (handlePlus, y - 5.0f);
    EXPECT_EQ (played (3).length, 1); // neither a step of drag nor a click
}

TEST_F (SequencerViewTest, DoubleClicks)
{
    replacePattern ([] (mlx::Pattern& p) { p.lanes[Lane::reverb].length = 10; });
    // The two clicks shorten the lane to 9 and 8 before the double-click sets the default of 16.
    doubleClick (handleMinus, laneY (6));
    EXPECT_EQ (played (6).length, 16);

    // A gate toggles with each of the two clicks and the double-click adds nothing.
    doubleClick (stepX (5), laneY (0));
    EXPECT_EQ (played (0).values[5], 0.0f);
    replacePattern ([] (mlx::Pattern& p) { p.lanes[Lane::steps].values[5] = 1.0f; });
    doubleClick (stepX (5), laneY (0));
    EXPECT_EQ (played (0).values[5], 1.0f);

    // Other lanes go back to their default.
    doubleClick (stepX (2), seq::rowTop (Lane::velocity) + 3.0f);
    // The clicks first set a value near the top of the scale, about 120; the double-click then
    // replaces it with the default.
    EXPECT_EQ (played (3).values[2], 100.0f);
}

TEST_F (SequencerViewTest, RightOrControlClickSetsTheDefaultAndStartsNoDrag)
{
    replacePattern ([] (mlx::Pattern& p) {
        for (int s = 0; s < 32; ++s)
            p.lanes[Lane::velocity].values[s] = 20.0f;
        p.lanes[Lane::steps].values[4] = 1.0f;
    });

    // The default is applied on the press itself. No lane becomes active, so the moves that follow
    // have nothing to paint with.
    press (stepX (4), laneY (3), rightButton);
    EXPECT_EQ (played (3).values[4], 100.0f);
    EXPECT_EQ (Probe::activeLane (view), -1);
    dragTo (stepX (9), seq::rowTop (Lane::velocity) + 2.0f);
    release (stepX (9), seq::rowTop (Lane::velocity) + 2.0f);
    for (int s = 5; s <= 9; ++s)
        EXPECT_EQ (played (3).values[s], 20.0f) << s;

    press (stepX (7), laneY (3), controlLeft);
    dragTo (stepX (12), laneY (3));
    release (stepX (12), laneY (3));
    EXPECT_EQ (played (3).values[7], 100.0f);
    EXPECT_EQ (played (3).values[12], 20.0f);

    // The default of a gate is off, so a right click clears it and does not toggle it.
    click (stepX (4), laneY (0), rightButton);
    EXPECT_EQ (played (0).values[4], 0.0f);
}

TEST_F (SequencerViewTest, FastDragsFillEverySkippedColumn)
{
    press (stepX (1), laneY (0));
    dragTo (stepX (9), laneY (0)); // one event across eight columns
    // At y 200 the mouse is over the delay lane.
    dragTo (stepX (11), 200.0f);   // off the lane vertically: the lane of the press keeps painting
    release (stepX (11), 200.0f);
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (played (0).values[s], (s >= 1 && s <= 11) ? 1.0f : 0.0f) << s;

    // Pressing an on gate clears; the drag runs backwards and past the first column.
    press (stepX (10), laneY (0));
    // x 20 lies left of the grid and counts as column 0. Step 11 stays on because the drag began
    // at step 10.
    dragTo (20.0f, laneY (0));
    release (20.0f, laneY (0));
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (played (0).values[s], s == 11 ? 1.0f : 0.0f) << s;

    // Value lanes paint the height under the mouse into every crossed column.
    press (stepX (2), seq::rowTop (Lane::chance) + 11.0f);
    // 11 pixels below the row's top is the middle of the scale, which runs from 2 to 20, so chance
    // gets 50.
    EXPECT_EQ (played (7).values[2], 50.0f);
    dragTo (stepX (14), seq::rowTop (Lane::chance) + 20.0f);
    release (stepX (14), seq::rowTop (Lane::chance) + 20.0f);
    // Step 2 ends at 0 and not at 50: the fill starts again from the column painted last, with the
    // new value.
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (played (7).values[s], (s >= 2 && s <= 14) ? 0.0f : 100.0f) << s;
}

TEST_F (SequencerViewTest, PressHeightSetsTheValue)
{
    // The inverse of the view's straight scale, without its snapping: the height at which lane
    // value v is drawn.
    const auto y = [] (int lane, float v) {
        const auto& info = mlx::laneInfo (lane);
        return seq::rowTop (lane) + 20.0f - 18.0f * (v - info.min) / (info.max - info.min);
    };
    const std::tuple<int, float, float> cases[] = {
        { Lane::velocity, seq::rowTop (Lane::velocity) + 2.0f, 127.0f },
        { Lane::velocity, seq::rowTop (Lane::velocity) + 20.0f, 1.0f },
        { Lane::velocity, seq::rowTop (Lane::velocity) - 1.0f, 127.0f },
        { Lane::velocity, seq::rowTop (Lane::velocity) + 23.0f, 1.0f },
        { Lane::delay, y (Lane::delay, 95.0f), 100.0f },   { Lane::delay, y (Lane::delay, 93.0f), 93.0f },
        { Lane::reverb, y (Lane::reverb, 105.0f), 100.0f }, { Lane::cutoff, y (Lane::cutoff, -2.0f), 0.0f },
        { Lane::cutoff, y (Lane::cutoff, -30.0f), -30.0f }, { Lane::chance, y (Lane::chance, 60.0f), 60.0f },
    };
    for (auto [lane, py, expected] : cases)
    {
        // Some heights lie just outside the row, so make sure first that they still fall into the
        // lane's hit band; otherwise the click would edit a neighbour.
        ASSERT_EQ (seq::laneAt (py), lane);
        click (stepX (6), py);
        EXPECT_EQ (played (lane).values[6], expected) << lane << " at y " << py;
    }
}

TEST_F (SequencerViewTest, VerticalDragsOnNoteAndGateLength)
{
    // Each entry is lane, pixels moved up and expected value. Notes move by one per six pixels
    // (-13 gives -2), and gate lengths move along their list.
    const std::tuple<int, float, float> drags[] = {
        { 2, 30.0f, 5.0f }, { 2, 200.0f, 24.0f }, { 2, -13.0f, -2.0f },
        { 1, 25.0f, 2.0f }, { 1, -25.0f, 0.5f },  { 1, 9.0f, 1.0f },
    };
    for (auto [lane, up, expected] : drags)
    {
        // Each drag is relative to the value at the press, so every round needs the defaults back.
        processor.setPattern (mlx::Pattern());
        const auto y = laneY (lane);
        press (stepX (3), y);
        EXPECT_EQ (played (lane).values[3], mlx::laneInfo (lane).defaultValue); // a press alone changes nothing
        dragTo (stepX (3), y - up);
        release (stepX (3), y - up);
        EXPECT_EQ (played (lane).values[3], expected) << lane << " " << up;
    }

    // Moving on to other steps carries the dragged value along.
    processor.setPattern (mlx::Pattern());
    // 42 pixels up are 7 notes. Moving sideways at that height fills steps 4 to 6 with 7, and the
    // last 6 pixels raise only step 6, where the mouse now is.
    press (stepX (3), laneY (2));
    dragTo (stepX (3), laneY (2) - 42.0f);
    dragTo (stepX (6), laneY (2) - 42.0f);
    dragTo (stepX (6), laneY (2) - 48.0f);
    release (stepX (6), laneY (2) - 48.0f);
    EXPECT_EQ (played (2).values[3], 7.0f);
    EXPECT_EQ (played (2).values[4], 7.0f);
    EXPECT_EQ (played (2).values[5], 7.0f);
    EXPECT_EQ (played (2).values[6], 8.0f);
}

TEST_F (SequencerViewTest, Wheel)
{
    replacePattern ([] (mlx::Pattern& p) {
        p.lanes[Lane::steps].values[2] = 1.0f;
        p.lanes[Lane::velocity].values[2] = 125.0f;
        p.lanes[Lane::velocity].values[3] = 3.0f;
    });
    // The steps lane ignores the wheel in both directions, so the gate stays on.
    wheel (stepX (2), laneY (0), -1.0f);
    wheel (stepX (2), laneY (0), 1.0f);
    EXPECT_EQ (played (0).values[2], 1.0f);

    wheel (stepX (2), laneY (3), 1.0f);
    EXPECT_EQ (played (3).values[2], 127.0f);
    // Only the direction counts: a delta of -0.2 moves a full notch of 4, from 127 to 123.
    wheel (stepX (2), laneY (3), -0.2f);
    EXPECT_EQ (played (3).values[2], 123.0f);
    wheel (stepX (3), laneY (3), -1.0f);
    EXPECT_EQ (played (3).values[3], 1.0f);
    // A zero delta must do nothing; taken as a notch up it would give 5.
    wheel (stepX (3), laneY (3), 0.0f);
    EXPECT_EQ (played (3).values[3], 1.0f);

    wheel (stepX (0), laneY (1), 1.0f);
    EXPECT_EQ (played (1).values[0], 1.5f);
    // Over the length handle the wheel changes the lane's length by one, not a step's value.
    wheel (handlePlus, laneY (7), -1.0f);
    EXPECT_EQ (played (7).length, 15);
}

TEST_F (SequencerViewTest, GenerateNeverRepeatsAStyleAndSwitchesTheSequencerOn)
{
    processor.setParam (mlx::pChord, (float) firstChordOf (mlx::Family::Major));
    Probe::random (view).setSeed (1234);
    auto last = Probe::lastStyle (view);
    EXPECT_EQ ((int) last, -1);

    bool sawRate4 = false;
    for (int i = 0; i < 40; ++i)
    {
        // Both parameters are set to something GENERATE must change, so each round shows that the
        // button set them and not the round before.
        processor.setParam (mlx::pSeqOn, 0.0f);
        processor.setParam (mlx::pSeqRate, 7.0f);

        // getSeed gives the generator's current state, so a second generator built from it draws
        // the same numbers as the view will. The order matters as well: the style is drawn first,
        // then the pattern from the same generator.
        juce::Random expectedRandom (Probe::random (view).getSeed());
        const auto expectedStyle = seq::nextStyle (expectedRandom, last);
        int expectedRate = -1;
        const auto expected = mlx::generate (expectedStyle, expectedRandom, false, &expectedRate);

        tool ("GENERATE");
        const auto style = Probe::lastStyle (view);
        ASSERT_NE (style, last);
        EXPECT_EQ (style, expectedStyle);
        EXPECT_TRUE (processor.pattern == expected);
        EXPECT_EQ (param (mlx::pSeqOn), 1.0f);
        EXPECT_EQ (param (mlx::pSeqRate), (int) style == 4 ? 4.0f : 2.0f);
        sawRate4 = sawRate4 || (int) style == 4;
        last = style;
    }
    // Without a round of style 4 the rate check would have covered only one of its two outcomes.
    EXPECT_TRUE (sawRate4);
}

TEST_F (SequencerViewTest, SusChordsTakeTheMinorVariants)
{
    for (auto [family, minor] : { std::pair { mlx::Family::Sus, true }, { mlx::Family::Minor, true },
                                  { mlx::Family::Major, false }, { mlx::Family::Dominant, false } })
    {
        Probe::random (view).setSeed (99 + (int) family);
        processor.setParam (mlx::pChord, (float) firstChordOf (family));
        const auto seed = Probe::random (view).getSeed();

        mlx::Pattern expected = processor.pattern, otherVariant = processor.pattern;
        // Both generators start from the same state, so the minor flag is the only difference
        // between the two expected patterns.
        juce::Random a (seed), b (seed);
        seq::diceAll (expected, a, minor);
        seq::diceAll (otherVariant, b, ! minor);
        tool ("DICE ALL");
        EXPECT_TRUE (processor.pattern == expected) << (int) family;
        // Shows that the flag matters for this seed; if both variants were alike, the check above
        // would prove nothing.
        EXPECT_FALSE (processor.pattern == otherVariant) << (int) family;

        // DICE ALL has moved the view's generator on, so its state has to be read again.
        juce::Random c (Probe::random (view).getSeed());
        const auto style = seq::nextStyle (c, Probe::lastStyle (view));
        const auto generated = mlx::generate (style, c, minor, nullptr);
        tool ("GENERATE");
        EXPECT_TRUE (processor.pattern == generated) << (int) family;
    }
}

TEST_F (SequencerViewTest, DoublePolyLengthsClearAndDice)
{
    replacePattern ([] (mlx::Pattern& p) {
        p.lanes[Lane::steps].length = 16;
        p.lanes[Lane::length].length = 12;
        p.lanes[Lane::note].length = 32;
        p.lanes[Lane::velocity].values[11] = 9.0f;
    });
    EXPECT_TRUE (button ("DOUBLE")->isEnabled());
    tool ("DOUBLE");
    EXPECT_EQ (played (0).length, 32);
    EXPECT_EQ (played (1).length, 24);
    EXPECT_EQ (played (2).length, 32);
    // Step 27 is the copy of step 11 (11 + 16).
    EXPECT_EQ (played (3).values[27], 9.0f);
    EXPECT_FALSE (button ("DOUBLE")->isEnabled()); // every lane is longer than 16 now
    EXPECT_EQ (button ("DOUBLE")->getTooltip(), "Double the loop: every lane twice as long, its steps repeated");

    const auto values = processor.pattern;
    tool ("POLY LENGTHS");
    // Only the step values are compared here: they have to come through POLY LENGTHS unchanged.
    for (int lane = 0; lane < 8; ++lane)
        for (int s = 0; s < 32; ++s)
            EXPECT_EQ (played (lane).values[s], values.lanes[lane].values[s]);

    tool ("CLEAR");
    EXPECT_TRUE (processor.pattern == mlx::Pattern());
    EXPECT_TRUE (button ("DOUBLE")->isEnabled());

    // A lane's dice re-rolls that lane only.
    const auto seed = Probe::random (view).getSeed();
    // The expected pattern differs from the current one in a single lane, so comparing whole
    // patterns also shows that the other seven were left alone.
    auto expected = processor.pattern;
    juce::Random r (seed);
    mlx::randomizeLane (expected, Lane::cutoff, r, seq::minorChord (param (mlx::pChord)));
    const auto d = seq::dice (Lane::cutoff);
    click (d.getCentreX(), d.getCentreY());
    EXPECT_TRUE (processor.pattern == expected);
    EXPECT_EQ (Probe::activeLane (view), -1);
}

TEST_F (SequencerViewTest, AnEditIsWhatTheProcessorPlaysAtItsNextBlock)
{
    // The sequencer runs from a held key with all gates off: nothing sounds.
    tool ("CLEAR");
    processor.setParam (mlx::pSeqOn, 1.0f);
    processor.setParam (mlx::pSeqRate, 2.0f);   // 1/16: 6000 samples per step at 120 bpm and 48 kHz
    processor.setParam (mlx::pSeqTrigger, 0.0f);
    processor.setParam (mlx::pSwing, 0.0f);
    HostDriver host (processor);
    const auto countNoteOns = [] (const HostDriver::Result& r) {
        int n = 0;
        for (auto& m : r.midi)
            n += m.message.isNoteOn() ? 1 : 0;
        return n;
    };
    // The held key starts the clock at sample 0 and step 0 has no gate, so the sequencer runs
    // without a note.
    EXPECT_EQ (countNoteOns (host.render ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }, 4096, 512)), 0);
    EXPECT_TRUE (ProcessorProbe::seqRunning (processor));

    // Between two blocks the user lights step 1 and lifts its note by 5.
    click (stepX (1), laneY (0));
    press (stepX (1), laneY (2));
    dragTo (stepX (1), laneY (2) - 30.0f);
    release (stepX (1), laneY (2) - 30.0f);

    // One more block is enough for the audio side to take over the edit; the position is now 4096
    // + 512 = 4608, still before step 1.
    host.render ({}, { 512 });
    EXPECT_TRUE (ProcessorProbe::audioPattern (processor) == Probe::pattern (view));

    // To sample 12800: step 1 at 6000 with room for a strum, step 2 at 12000 silent.
    const auto out = host.render ({}, 8192, 512);
    ASSERT_EQ (countNoteOns (out), processor.chordNoteCount.load());
    // Positions count from the driver's first render, not from the start of this one.
    EXPECT_GE (out.midi.front().sample, 6000);
    // 30 pixels up raised the note by 5, so the held key 60 sounds with root 65.
    EXPECT_EQ (processor.chordRoot.load(), 65);

    // The playhead follows the processor's steps.
    Probe::tick (view);
    EXPECT_TRUE (Probe::running (view));
    // Step 2 began at 12000, before the render ended at 12800. It is silent, yet the playhead
    // stands on it.
    EXPECT_EQ (Probe::laneStep (view)[0], 2);
}

TEST_F (SequencerViewTest, TheStaticLayerIsRebuiltOnlyWhenItsInputsChange)
{
    testing_support::SkinStateGuard guard;
    const auto draw = [this] { testing_support::paint (1372, 266, [this] (juce::Graphics& g) { view.paint (g); }); };

    draw();
    // Two JUCE images are equal when they share the same pixel data, not when they look alike.
    // Keeping this copy alive also means that a rebuilt layer cannot be mistaken for it.
    const auto first = Probe::layer (view);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 1372);
    draw();
    EXPECT_TRUE (Probe::layer (view) == first);

    // A change of height alone must not cost a rebuild.
    view.setSize (1372, 250);
    draw();
    EXPECT_TRUE (Probe::layer (view) == first);

    replacePattern ([] (mlx::Pattern& p) { p.lanes[Lane::delay].length = 17; });
    // The click makes the view take the replaced pattern at once; its lane is now longer than 16,
    // so the grid switches to 32 columns and needs a new layer.
    click (handlePlus, laneY (5));
    draw();
    const auto wide = Probe::layer (view);
    EXPECT_FALSE (wide == first);

    theme::chooseSkin ((theme::skin + 1) % 11);
    draw();
    const auto reskinned = Probe::layer (view);
    EXPECT_FALSE (reskinned == wide);
    draw();
    EXPECT_TRUE (Probe::layer (view) == reskinned);

    // The layer is kept in device pixels: at scale 2 it is 2 * 1372 = 2744 wide, so it stays
    // sharp.
    testing_support::paint (2744, 500, [this] (juce::Graphics& g) { view.paint (g); }, 2.0f);
    EXPECT_EQ (Probe::layer (view).getWidth(), 2744);
}

TEST_F (SequencerViewTest, ScreenshotOfAGeneratedPatternWhileTheSequencerRuns)
{
    testing_support::SkinStateGuard guard;
    theme::skin = 0;
    theme::Look look;
    view.setLookAndFeel (&look);

    processor.setParam (mlx::pChord, (float) firstChordOf (mlx::Family::Minor));
    processor.setParam (mlx::pSeqTrigger, 0.0f);
    // A fixed seed gives the same pattern, and so the same picture, on every run.
    Probe::random (view).setSeed (2024);
    tool ("GENERATE");
    ASSERT_EQ (param (mlx::pSeqOn), 1.0f);

    const auto scale = 2.0f;
    const auto shoot = [&] { return view.createComponentSnapshot (view.getLocalBounds(), true, scale); };
    // Taken before the host runs, as the reference without playheads for the pixel checks below.
    const auto stopped = shoot();

    HostDriver host (processor);
    // One and a half seconds at 48 kHz, rendered in blocks of 512 with the key held.
    host.render ({ { 0, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100) } }, 48000 * 3 / 2, 512);
    Probe::tick (view);
    ASSERT_TRUE (Probe::running (view));
    const auto shot = shoot();

    const auto& p = processor.pattern;
    const auto steps = seq::visibleSteps (p);
    const auto sw = 1216.0f / (float) steps;
    // Converts view coordinates to pixels of the snapshot, which is twice as large.
    const auto pixel = [&] (const juce::Image& image, float x, float y) {
        return image.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale));
    };

    // Every lane shows its playhead: a light outline at the left edge of its current step.
    for (int lane = 0; lane < 8; ++lane)
    {
        const auto step = Probe::laneStep (view)[lane];
        // Each lane has its own current step, because lanes of different length wrap at different
        // times.
        ASSERT_EQ (step, processor.laneSteps[(size_t) lane].load());
        // 0.6 pixels into the column hits the thin outline. The same spot is dark in the stopped
        // picture, so the light must come from the playhead.
        const auto x = 144.0f + (float) step * sw + 0.6f;
        const auto y = seq::rowTop (lane) + seq::rowHeight (lane) / 2.0f;
        EXPECT_GT (testing_support::luma (pixel (shot, x, y)), 450) << lane;
        EXPECT_LT (testing_support::luma (pixel (stopped, x, y)), 250) << lane;
    }

    // Lit gates are yellow keys; steps past a lane's end are dimmed.
    for (int s = 0; s < juce::jmin (steps, p.lanes[Lane::steps].length); ++s)
    {
        // The loop stops at the lane's own length, as the dimmed steps beyond it would fail the
        // colour bounds.
        const auto c = pixel (stopped, 144.0f + ((float) s + 0.5f) * sw, seq::rowTop (0) + 20.0f);
        if (p.lanes[Lane::steps].values[s] > 0.5f)
            EXPECT_TRUE (c.getRed() > 150 && c.getGreen() > 120 && c.getRed() - c.getBlue() > 60) << s;
        else
            EXPECT_LT (testing_support::luma (c), 200) << s;
    }

    const auto file = juce::File (MARLOCK_TEST_BINARY_DIR).getChildFile ("sequencer-view.png");
    // FileOutputStream appends to an existing file, so an earlier picture has to go first. The
    // inner scope closes the stream once the image is written.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }
    // The look is a local and dies before the view, so the view has to let go of it here.
    view.setLookAndFeel (nullptr);
}

TEST (SequencerInTheWindow, SitsInItsAreaFollowsPresetsAndShowsTooltipsWithThePanelsLook)
{
    MarlockProcessor processor;
    testing_support::OpenEditor editor (processor);
    auto& panel = editor->mainPanel();

    SequencerView* view = nullptr;
    for (auto* child : panel.getChildren())
        view = view != nullptr ? view : dynamic_cast<SequencerView*> (child);
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (14, 398, 1372, 266));
    EXPECT_EQ (panel.getIndexOfChildComponent (view), 2); // right after the chord display, under the controls
    EXPECT_TRUE (view->isVisible());

    // The window has one tooltip window, drawn with the panel's look.
    juce::TooltipWindow* tips = nullptr;
    for (auto* child : editor->getChildren())
        tips = tips != nullptr ? tips : dynamic_cast<juce::TooltipWindow*> (child);
    ASSERT_NE (tips, nullptr);
    EXPECT_EQ (&tips->getLookAndFeel(), &panel.getLookAndFeel());

    // Presets loaded elsewhere and restored states reach the view.
    const auto& bank = mlx::factoryPresets();
    // A preset equal to the current pattern would let the wait below succeed without any message
    // arriving.
    const auto other = std::find_if (bank.begin(), bank.end(), [&] (const mlx::PresetInfo& p) {
        return ! (p.pattern == processor.pattern);
    });
    ASSERT_NE (other, bank.end());
    processor.loadPreset (*other);
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&] { return Probe::pattern (*view) == other->pattern; }, 10000));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto changed = processor.pattern;
    changed.lanes[Lane::velocity].length = 5;
    processor.setPattern (changed);
    // Waiting until the view shows length 5 matters: without it, the view could still hold the
    // preset's pattern and the last wait would pass before the restored state arrived.
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&] { return Probe::pattern (*view).lanes[Lane::velocity].length == 5; }, 10000));
    processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&] { return Probe::pattern (*view) == other->pattern; }, 10000));
}
