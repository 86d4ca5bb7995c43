/*
 * Checks a real main panel without opening a window, by pressing it with synthetic mouse events
 * and watching the processor. Each row of a layout table goes through the same path: the row and
 * the parameter's live value give a press point and a movement, the rig delivers them to whatever
 * component lies there, and the test compares the live value and the logged host events with what
 * it held before. The log has to exist before the press, and the panel must never outlive its
 * processor. The other tests check fixed places, child order, a chord choice and a held key.
 */
#include "core/Params.h"
#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "look/ChordDisplay.h"
#include "look/ChordGrid.h"
#include "look/Knob.h"
#include "look/Meter.h"
#include "look/Segmented.h"
#include "look/Stepper.h"
#include "look/Switch.h"
#include "look/Theme.h"
#include "support/DataFolderFixture.h"
#include "support/HostLog.h"
#include "support/OpenEditor.h"
#include "support/Paint.h"
#include "support/SyntheticMouse.h"
#include "window/MainPanel.h"

#include <gtest/gtest.h>

#include <set>

using testing_support::HostLog;
using testing_support::isOneDragGesture;
using testing_support::SkinStateGuard;

namespace
{
using Panel = DataFolderTest;
using Point = juce::Point<float>;

// Row and column are the same widget class with the keys laid out along a different axis, so a
// type check cannot tell them apart. The difference matters to gestureFor, which walks the keys by
// width or by height.
enum class Kind { row, column, stepper, knob, toggle };

struct Row
{
    // Position in mlx::specs() and in the processor's rawParams, and the number the panel's
    // controlFor takes.
    int index;
    // Checked against the spec at `index`, so a reordered parameter list fails here rather than
    // testing the wrong control.
    const char* id;
    Kind kind;
    // In the panel's own coordinates, at the 1400 by 900 size PanelRig gives it.
    juce::Rectangle<int> bounds;
};

// The panel's controls as the layout table gives them.
const Row table[] = {
    { 1, "voicing", Kind::row, { 28, 280, 330, 26 } },
    { 4, "low_root", Kind::row, { 372, 280, 198, 26 } },
    { 2, "inversion", Kind::stepper, { 28, 320, 70, 44 } },
    { 3, "octave", Kind::stepper, { 106, 320, 70, 44 } },
    { 5, "strum", Kind::knob, { 186, 308, 68, 78 } },
    { 6, "human", Kind::knob, { 256, 308, 68, 78 } },
    { 7, "play_mode", Kind::row, { 350, 336, 220, 28 } },
    { 8, "glide", Kind::knob, { 616, 306, 68, 78 } },
    { 9, "velocity", Kind::knob, { 690, 306, 68, 78 } },
    { 11, "source", Kind::row, { 1024, 100, 348, 28 } },
    { 12, "color", Kind::knob, { 1024, 136, 68, 78 } },
    { 13, "detune", Kind::knob, { 1094, 136, 68, 78 } },
    { 14, "noise", Kind::knob, { 1164, 136, 68, 78 } },
    { 15, "drift", Kind::knob, { 1234, 136, 68, 78 } },
    { 16, "width", Kind::knob, { 1304, 136, 68, 78 } },
    { 28, "drive", Kind::knob, { 1024, 222, 68, 78 } },
    { 29, "chorus", Kind::row, { 1098, 246, 132, 26 } },
    { 45, "pump", Kind::knob, { 1234, 222, 68, 78 } },
    { 46, "pump_rate", Kind::stepper, { 1304, 234, 68, 44 } },
    { 51, "volume", Kind::knob, { 1304, 304, 68, 78 } },
    { 17, "filter_type", Kind::column, { 28, 718, 64, 66 } },
    { 52, "filter_character", Kind::column, { 100, 718, 76, 66 } },
    { 53, "fat", Kind::toggle, { 28, 812, 148, 32 } },
    { 18, "cutoff", Kind::knob, { 186, 700, 68, 78 } },
    { 19, "resonance", Kind::knob, { 258, 700, 68, 78 } },
    { 20, "env_amount", Kind::knob, { 330, 700, 68, 78 } },
    { 21, "snap", Kind::knob, { 402, 700, 68, 78 } },
    { 26, "move", Kind::knob, { 494, 700, 68, 78 } },
    { 27, "move_rate", Kind::stepper, { 568, 714, 96, 44 } },
    { 22, "attack", Kind::knob, { 186, 796, 68, 78 } },
    { 23, "decay", Kind::knob, { 258, 796, 68, 78 } },
    { 24, "sustain", Kind::knob, { 330, 796, 68, 78 } },
    { 25, "release", Kind::knob, { 402, 796, 68, 78 } },
    { 30, "echo_send", Kind::knob, { 790, 700, 68, 78 } },
    { 31, "echo_time", Kind::stepper, { 860, 714, 66, 44 } },
    { 32, "echo_heads", Kind::stepper, { 930, 714, 66, 44 } },
    { 33, "echo_feedback", Kind::knob, { 1000, 700, 68, 78 } },
    { 34, "echo_tone", Kind::knob, { 1070, 700, 68, 78 } },
    { 35, "echo_wow", Kind::knob, { 1140, 700, 68, 78 } },
    { 36, "echo_width", Kind::knob, { 1210, 700, 68, 78 } },
    { 37, "echo_to_space", Kind::knob, { 1280, 700, 68, 78 } },
    { 38, "space_send", Kind::knob, { 790, 796, 68, 78 } },
    { 39, "space_mode", Kind::stepper, { 856, 810, 76, 44 } },
    { 54, "space_vintage", Kind::column, { 930, 812, 66, 64 } },
    { 40, "space_decay", Kind::knob, { 1000, 796, 68, 78 } },
    { 41, "space_size", Kind::knob, { 1070, 796, 68, 78 } },
    { 42, "space_predelay", Kind::knob, { 1140, 796, 68, 78 } },
    { 43, "space_tone", Kind::knob, { 1210, 796, 68, 78 } },
    { 44, "space_mod", Kind::knob, { 1280, 796, 68, 78 } },
};

bool isKind (juce::Component* c, Kind kind)
{
    switch (kind)
    {
        case Kind::row:
        case Kind::column: return dynamic_cast<Segmented*> (c) != nullptr;
        case Kind::stepper: return dynamic_cast<Stepper*> (c) != nullptr;
        case Kind::knob: return dynamic_cast<Knob*> (c) != nullptr;
        case Kind::toggle: return dynamic_cast<Switch*> (c) != nullptr;
    }
    // Every enumerator returns above; this covers a value outside the enum.
    return false;
}

struct PanelRig
{
    // Declared before the panel, which is built from it, so that members destroyed in reverse
    // order take the panel down first.
    MarlockProcessor processor;
    // Held by pointer so a test can destroy the panel while the processor lives on to be
    // inspected.
    std::unique_ptr<MainPanel> owned = std::make_unique<MainPanel> (processor);
    // Dangles once `owned` is reset; a test that does so must not touch `panel` or press()
    // afterwards.
    MainPanel& panel = *owned;

    PanelRig()
    {
        panel.setBounds (0, 0, 1400, 900);
        panel.setVisible (true); // hit tests find only visible components
    }

    juce::RangedAudioParameter& parameter (int index)
    {
        return *processor.apvts.getParameter (mlx::specs()[(size_t) index].id);
    }

    // The value in the parameter's own range, not normalised to 0..1: gestureFor compares it with
    // the spec's maximum and rounds it to a choice index.
    float live (int index) { return processor.rawParams[(size_t) index]->load(); }

    // Presses what lies at a canvas point (the deepest child there), moves by `move`, releases.
    juce::Component* press (juce::Point<float> at, juce::Point<float> move = {})
    {
        auto* target = panel.getComponentAt (at.roundToInt());
        // With no child under the point the panel itself is found, which counts as a miss just
        // like a point outside the panel.
        if (target == nullptr || target == &panel)
            return nullptr;
        // Mouse events carry positions relative to the component that receives them, so the canvas
        // point is converted first.
        const auto local = target->getLocalPoint (&panel, at);
        // No movement means a plain click. Otherwise the drag passes through the halfway point
        // before its end, so the target sees two moves.
        if (move.isOrigin())
            testing_support::click (*target, local);
        else
            testing_support::drag (*target, local, { local + move * 0.5f, local + move });
        return target;
    }
};

// Where a musician would click or drag a control of the table to change it from `value`.
std::pair<Point, Point> gestureFor (const Row& row, float value)
{
    const auto& spec = mlx::specs()[(size_t) row.index];
    const auto b = row.bounds.toFloat();
    // At the maximum an upward gesture would be clamped and change nothing, so knobs and steppers
    // go down instead.
    const auto atTop = value >= spec.max;
    switch (row.kind)
    {
        case Kind::knob:
            // The knob's centre, dragged up (or down from the top of the range).
            return { Point (b.getCentreX(), b.getY() + (b.getHeight() - 28.0f) / 2.0f), Point (0.0f, atTop ? 40.0f : -40.0f) };
        case Kind::row:
        case Kind::column:
        {
            // The key after the lit one (the first when the last is lit).
            const int n = spec.choices.size();
            // Wraps round: with four choices, value 3 gives (3 + 1) % 4 = 0, so the pressed key is
            // not the lit one as long as there are at least two.
            const int key = (juce::roundToInt (value) + 1) % n;
            const auto length = row.kind == Kind::row ? b.getWidth() : b.getHeight();
            // Keys share the length left after 3-pixel gaps. A 330-pixel row of four keys has (330
            // - 9) / 4 = 80.25 pixels a key, and the centre of key 1 lies 80.25 + 3 + 40.125 =
            // 123.375 pixels along.
            const auto keyLength = (length - 3.0f * (float) (n - 1)) / (float) n;
            const auto along = (float) key * (keyLength + 3.0f) + keyLength / 2.0f;
            return { row.kind == Kind::row ? Point (b.getX() + along, b.getCentreY()) : Point (b.getCentreX(), b.getY() + along),
                     Point() };
        }
        // For the inversion stepper at (28, 320), 70 by 44, the up arrow is pressed at (93, 351)
        // and the down arrow at (33, 351): 5 pixels in from the side, halfway between 18 pixels
        // down and the bottom edge.
        case Kind::stepper:
            // An arrow of the value display, below the caption: up, or down from the top.
            return { Point (atTop ? b.getX() + 5.0f : b.getRight() - 5.0f, b.getY() + (18.0f + b.getHeight()) / 2.0f), Point() };
        case Kind::toggle:
            return { b.getCentre(), Point() };
    }
    return {};
}
} // namespace

TEST_F (Panel, EveryControlSitsAtItsPlaceAndDrivesItsParameterWithOneGesture)
{
    PanelRig rig;
    std::set<int> seen;
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.id);
        ASSERT_STREQ (mlx::specs()[(size_t) row.index].id, row.id);
        auto* control = rig.panel.controlFor (row.index);
        ASSERT_NE (control, nullptr);
        EXPECT_TRUE (isKind (control, row.kind));
        EXPECT_EQ (control->getBounds(), row.bounds);
        EXPECT_TRUE (control->isVisible());
        EXPECT_EQ (control->getParentComponent(), &rig.panel);
        seen.insert (row.index);

        // Read before the gesture is chosen, since its direction or key depends on the current
        // value.
        const auto before = rig.live (row.index);
        const auto [at, move] = gestureFor (row, before);
        HostLog log (rig.parameter (row.index));
        auto* pressed = rig.press (at, move);
        ASSERT_NE (pressed, nullptr);
        // The deepest component under the point may be a child of the control, so a relation
        // either way is accepted; an unrelated component means the control is covered.
        EXPECT_TRUE (pressed == control || pressed->isParentOf (control) || control->isParentOf (pressed))
            << "something else lies over the control";
        EXPECT_NE (rig.live (row.index), before);
        EXPECT_TRUE (isOneDragGesture (log.events)) << log.events;
    }
    // A set counts distinct indexes, so a row entered twice cannot make up for a missing one. With
    // the six indexes below, these cover 0 to 54.
    EXPECT_EQ (seen.size(), 49u);

    // The chord grid, the sequencer's parameters and the root have no control of the table here.
    for (int index : { 0, 10, 47, 48, 49, 50 })
        EXPECT_EQ (rig.panel.controlFor (index), nullptr) << index;
}

TEST_F (Panel, TopRowChordWidgetsAndMeterInPlace)
{
    PanelRig rig;
    // Keyed by label: a missing button yields an empty rectangle and fails its comparison, while
    // an unexpected label pushes the final count above seven.
    std::map<juce::String, juce::Rectangle<int>> buttons;
    ChordGrid* grid = nullptr;
    ChordDisplay* display = nullptr;
    Meter* meter = nullptr;
    for (auto* child : rig.panel.getChildren())
    {
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            buttons[b->getButtonText()] = b->getBounds();
        grid = grid != nullptr ? grid : dynamic_cast<ChordGrid*> (child);
        display = display != nullptr ? display : dynamic_cast<ChordDisplay*> (child);
        meter = meter != nullptr ? meter : dynamic_cast<Meter*> (child);
    }
    ASSERT_NE (grid, nullptr);
    ASSERT_NE (display, nullptr);
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (grid->getBounds(), juce::Rectangle<int> (28, 100, 542, 156));
    EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (606, 96, 382, 206));
    EXPECT_EQ (meter->getBounds(), juce::Rectangle<int> (1218, 24, 110, 13));

    // Seven buttons of the preset bar; the name and the star show the start-up preset.
    EXPECT_EQ (buttons["<"], juce::Rectangle<int> (470, 15, 30, 32));
    EXPECT_EQ (buttons["Golden Ripple"], juce::Rectangle<int> (504, 15, 340, 32));
    EXPECT_EQ (buttons[juce::String::fromUTF8 ("\xe2\x98\x86")], juce::Rectangle<int> (848, 15, 30, 32));
    EXPECT_EQ (buttons[">"], juce::Rectangle<int> (882, 15, 30, 32));
    EXPECT_EQ (buttons["BROWSE"], juce::Rectangle<int> (926, 15, 88, 32));
    EXPECT_EQ (buttons["SAVE"], juce::Rectangle<int> (1020, 15, 66, 32));
    EXPECT_EQ (buttons[juce::String::fromUTF8 ("\xe2\x9a\x99")], juce::Rectangle<int> (1340, 14, 36, 34));
    EXPECT_EQ (buttons.size(), 7u);

    // The widgets lie under the controls: grid, display, sequencer and meter come first among the children.
    EXPECT_EQ (rig.panel.getIndexOfChildComponent (grid), 0);
    EXPECT_EQ (rig.panel.getIndexOfChildComponent (display), 1);
    // Children are ordered back to front, so low indexes are drawn first and hit last. Index 2 is
    // the sequencer's and is not looked up here.
    EXPECT_EQ (rig.panel.getIndexOfChildComponent (meter), 3);
}

TEST_F (Panel, MouseAloneChoosesAChordAndPlaysIt)
{
    PanelRig rig;
    rig.processor.setParam (mlx::pChord, 0.0f);

    // The first MAJOR key of the grid: row 1, just right of the label column.
    HostLog chordLog (rig.parameter (mlx::pChord));
    // Six rows with five 4-pixel gaps in 156 pixels: 136 / 6 = 22.67 each. Row 1 then starts at
    // 126.67 and its centre is at y = 138.
    const auto rowHeight = (156.0f - 20.0f) / 6.0f;
    rig.press ({ 28.0f + 70.0f, 100.0f + rowHeight + 4.0f + rowHeight / 2.0f });
    EXPECT_EQ (chordLog.events, "[s]");
    EXPECT_EQ (mlx::chordTypes()[(size_t) juce::roundToInt (rig.live (mlx::pChord))].family, mlx::Family::Major);

    // A white key of the on-screen keyboard, held, sounds through the processor's keyboard state.
    const juce::Point<float> key (606.0f + 6.0f + 20.5f * (370.0f / 35.0f), 96.0f + 200.0f);
    // The x is the middle of the 21st of 35 white keys across 370 pixels: 612 + 20.5 * 10.57 =
    // 828.7.
    auto* target = rig.panel.getComponentAt (key.roundToInt());
    ASSERT_TRUE (dynamic_cast<ChordDisplay*> (target) != nullptr);
    const auto local = target->getLocalPoint (&rig.panel, key);
    // Only the press is sent, with no release, so the key stays down until the panel goes.
    target->mouseDown (testing_support::syntheticMouse (*target, local));
    // Stays -1 if nothing sounds; with several notes held on channel 1 the highest would win.
    int held = -1;
    for (int n = 0; n < 128; ++n)
        held = rig.processor.keyboardState.isNoteOn (1, n) ? n : held;
    ASSERT_GE (held, 0) << "no note went down";

    // Closing the window with the key still held lets the note go.
    rig.owned.reset();
    // No mouse release was ever sent, so the note can only have ended through the panel's
    // destruction. `target` and `rig.panel` are dangling by now; only the processor may still be
    // read.
    EXPECT_FALSE (rig.processor.keyboardState.isNoteOn (1, held));
}
