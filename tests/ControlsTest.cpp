/*
 * Drives the knob, stepper, segmented and switch widgets with synthetic mouse input and compares
 * the processor's live parameter value, the state the widget shows and the calls the host hears.
 * The Controls fixture owns a processor and a panel wearing the look; tests build widgets as
 * locals, place them in the panel and reach their inner parts through ControlProbe. HostLog
 * records gestures as text: [ opens one, s sends a value and ] closes it. Where a log is compared,
 * the parameter is set before the log is created or cleared, so it holds just the action under
 * test. Painting is judged by counting coloured pixels in snapshots.
 */
#include <gtest/gtest.h>

#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "look/Look.h"
#include "support/ControlProbe.h"
#include "support/HostLog.h"
#include "support/MessagePump.h"
#include "support/Paint.h"
#include "support/SyntheticMouse.h"

#include <thread>
#include <tuple>

using testing_support::click;
using testing_support::drag;
using testing_support::haveDisplay;
using testing_support::HostLog;
using testing_support::isOneDragGesture;
using testing_support::wheel;

namespace
{
juce::Image snapshot (juce::Component& c)
{
    // Scale 1 gives one image pixel per component unit, so the pixel areas in the paint test can
    // be written in widget coordinates.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Pixels strongly in the hue of `colour`.
int inkOf (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Each test result counts as 0 or 1. The alpha, saturation and brightness floors drop
            // grey and faint antialiased pixels, whose hue means little.
            count += c.getAlpha() > 100 && c.getSaturation() > 0.4f && c.getBrightness() > 0.4f
                     && std::abs (c.getHue() - colour.getHue()) < 0.04f;
        }
    return count;
}

// Light pixels of any hue (text and captions).
int lightInk (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += testing_support::luma (image.getPixelAt (x, y)) > 400;
    return count;
}

// Shared setup for the widget tests. Members are destroyed in reverse order, so the panel goes
// before the look it wears and the processor outlives both; widgets local to a test body are gone
// before any of them.
class Controls : public ::testing::Test
{
protected:
    Controls()
    {
        panel.setLookAndFeel (&look);
        panel.setSize (600, 400);
    }

    // Detaches the look while it is still alive, so the panel never holds a look that is being
    // destroyed.
    ~Controls() override { panel.setLookAndFeel (nullptr); }

    // Goes from table index to id to parameter. The lookup yields null for an unknown id and is
    // dereferenced at once, so the index must belong to a row the processor registered.
    juce::RangedAudioParameter& parameter (int index) { return *processor.apvts.getParameter (mlx::specs()[(size_t) index].id); }
    // Reads the value in the parameter's own units, such as 70 for a drive of 70 %, not in the
    // host's 0 to 1 scale.
    float live (int index) const { return processor.rawParams[(size_t) index]->load(); }

    // Puts a widget in the panel, where it inherits the look. The panel keeps a plain pointer and
    // takes no ownership, so the caller's widget must stay alive while in use; a JUCE component
    // leaves its parent when destroyed.
    template <typename Widget>
    Widget& place (Widget& widget, int w, int h)
    {
        panel.addAndMakeVisible (widget);
        widget.setBounds (10, 10, w, h);
        return widget;
    }

    testing_support::SkinStateGuard skinGuard;
    MarlockProcessor processor;
    theme::Look look;
    juce::Component panel; // wears the look, as the main panel does
};
} // namespace

TEST_F (Controls, KnobTakesTheRowsRangeAndShape)
{
    Knob knob (processor, mlx::pCutoff, theme::orange, {});
    auto& slider = ControlProbe::slider (knob);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    // JUCE measures rotary angles clockwise from the top, so 1.22 pi to 2.78 pi lies evenly around
    // 2 pi: 0.78 pi to each side, with the gap at the bottom.
    EXPECT_NEAR (slider.getRotaryParameters().startAngleRadians, 1.22f * juce::MathConstants<float>::pi, 1e-5f);
    EXPECT_NEAR (slider.getRotaryParameters().endAngleRadians, 2.78f * juce::MathConstants<float>::pi, 1e-5f);
    EXPECT_TRUE (slider.getRotaryParameters().stopAtEnd);
    EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId), theme::orange);
    // A new knob starts from the parameter's current value, before anything has been edited.
    EXPECT_FLOAT_EQ ((float) slider.getValue(), live (mlx::pCutoff));

    // The parameter's skew puts the row's centre at half travel.
    slider.setValue (slider.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
    // The synchronous notification has already passed the value on, so slider and parameter can
    // both be read here without pumping messages.
    EXPECT_NEAR (slider.getValue(), 1000.0, 0.5);
    EXPECT_NEAR (live (mlx::pCutoff), 1000.0f, 0.5f);
    Knob glide (processor, mlx::pGlide, theme::orange, {});
    auto& glideSlider = ControlProbe::slider (glide);
    // With a skew near one third, half travel is 0.5 cubed, or 0.125, of the 0 to 2000 ms range:
    // 250 ms.
    glideSlider.setValue (glideSlider.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
    EXPECT_EQ (mlx::valueToText (mlx::pGlide, live (mlx::pGlide)), "250 ms");

    // A range across zero grows its arc from the middle.
    for (auto [min, max, bipolar] : { std::tuple { -24.0f, 24.0f, true }, { 0.0f, 24.0f, false }, { -24.0f, 0.0f, false },
                                      { -36.0f, 12.0f, true } })
        EXPECT_EQ (Knob::spansZero (min, max), bipolar) << min << ".." << max;
    for (auto [index, bipolar] : { std::pair { mlx::pEnvAmount, true }, { mlx::pVolume, true }, { mlx::pOctave, true },
                                   { mlx::pDrive, false }, { mlx::pCutoff, false } })
    {
        Knob k (processor, index, theme::blue, {});
        // A missing property reads as false, so a knob may either store false or leave it out.
        // Cutoff and drive never go below zero and count as one-sided.
        EXPECT_EQ ((bool) ControlProbe::slider (k).getProperties().getWithDefault ("bipolar", false), bipolar) << index;
    }
}

TEST_F (Controls, KnobEditsReachTheHostAsGestures)
{
    // Starting at 60 leaves room for both drags below, which add 10 each, without touching the end
    // of the range.
    processor.setParam (mlx::pDrive, 60.0f);
    Knob knob (processor, mlx::pDrive, theme::orange, {});
    place (knob, 60, 88);
    auto& slider = ControlProbe::slider (knob);
    // The drag positions below are relative to the slider, which takes the top 60 by 60 of the
    // knob; the 28 pixels under it hold the caption and value.
    ASSERT_EQ (slider.getBounds(), juce::Rectangle<int> (0, 0, 60, 60));
    HostLog log (parameter (mlx::pDrive));

    // 180 pixels of drag for the whole range, up or to the right.
    drag (slider, { 30, 30 }, { { 30, 20 }, { 30, 12 } });
    // The pointer ends 18 pixels above the press, a tenth of 180, so 60 rises by 10.
    EXPECT_FLOAT_EQ (live (mlx::pDrive), 70.0f);
    EXPECT_TRUE (isOneDragGesture (log.events)) << log.events;
    log.events.clear();
    drag (slider, { 30, 30 }, { { 48, 30 } });
    // 18 pixels to the right add another tenth, continuing from the 70 that the first drag left.
    EXPECT_FLOAT_EQ (live (mlx::pDrive), 80.0f);
    EXPECT_TRUE (isOneDragGesture (log.events)) << log.events;

    // Alt-click and double-click return to the row's default, each as one gesture.
    log.events.clear();
    click (slider, { 30, 30 }, juce::ModifierKeys::altModifier);
    EXPECT_FLOAT_EQ (live (mlx::pDrive), 20.0f);
    EXPECT_EQ (log.events, "[s]");
    processor.setParam (mlx::pDrive, 50.0f);
    // The slider has already followed the parameter here, with no message pump in between, because
    // the change came from the test's own thread.
    EXPECT_FLOAT_EQ ((float) slider.getValue(), 50.0f);
    log.events.clear();
    // Calls the handler directly with a click count of 2, so no preceding single click adds events
    // to the log.
    slider.mouseDoubleClick (testing_support::syntheticMouse (slider, { 30, 30 }, { 30, 30 }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ (live (mlx::pDrive), 20.0f);
    EXPECT_EQ (log.events, "[s]");
}

TEST_F (Controls, EveryControlEndsTheGestureItOpened)
{
    // The logs are declared outside the inner blocks so that they outlive the widgets and can
    // record what happens during destruction.
    HostLog driveLog (parameter (mlx::pDrive)), rootLog (parameter (mlx::pRootNote));
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    {
        Knob knob (processor, mlx::pDrive, theme::orange, {});
        place (knob, 60, 88);
        auto& slider = ControlProbe::slider (knob);
        // Press and drag with no release: the gesture is still open when the block ends and the
        // knob is destroyed.
        slider.mouseDown (testing_support::syntheticMouse (slider, { 30, 30 }, { 30, 30 }, held));
        slider.mouseDrag (testing_support::syntheticMouse (slider, { 30, 10 }, { 30, 30 }, held));
        // The last event is a sent value, not a close, which proves that the closing event found
        // afterwards came from the destructor.
        EXPECT_EQ (driveLog.events.back(), 's');
    }
    EXPECT_TRUE (isOneDragGesture (driveLog.events)) << driveLog.events;

    {
        Stepper stepper (processor, mlx::pRootNote, theme::cyan, {}, false);
        place (stepper, 90, 30);
        stepper.mouseDown (testing_support::syntheticMouse (stepper, { 45, 15 }, { 45, 15 }, held));
        stepper.mouseDrag (testing_support::syntheticMouse (stepper, { 45, -5 }, { 45, 15 }, held));
        // 20 pixels up is past the drag threshold, so the gesture is open and one value has been
        // sent, with no close yet.
        EXPECT_EQ (rootLog.events, "[s");
    }
    EXPECT_EQ (rootLog.events, "[s]");
}

TEST_F (Controls, KnobFollowsChangesFromAnotherThread)
{
    Knob knob (processor, mlx::pResonance, theme::orange, {});
    auto& p = parameter (mlx::pResonance);
    // Joining at once means the parameter has changed before the wait begins, and keeps the
    // captured reference valid for the thread's whole life.
    std::thread ([&p] { p.setValueNotifyingHost (p.convertTo0to1 (77.0f)); }).join();
    // The widget update arrives through the message queue, so the test has to pump it; the wait
    // gives up after 10 seconds.
    EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return ControlProbe::slider (knob).getValue() == 77.0; }, 10000));
}

TEST (ControlAccent, ReadsBackEveryAlpha)
{
    juce::Component c;
    // With no accent set, the caller's fallback comes back.
    EXPECT_EQ (theme::accentOf (c, theme::yellow), theme::yellow);
    // Zero is a legal accent and must not be mistaken for an unset one. 0x7fffffff and 0x805b9cf0
    // lie on either side of the sign bit, so a detour through a signed integer must keep all 32
    // bits.
    for (juce::uint32 argb : { 0xff5b9cf0u, 0x805b9cf0u, 0x00000000u, 0xffffffffu, 0x7fffffffu })
    {
        theme::setAccent (c, juce::Colour (argb));
        EXPECT_EQ (theme::accentOf (c, theme::yellow).getARGB(), argb) << std::hex << argb;
    }
}

TEST_F (Controls, SegmentedKeysShowAndSetTheChoice)
{
    processor.setParam (mlx::pChorus, 1.0f);
    Segmented segmented (processor, mlx::pChorus, juce::Colour (0x805b9cf0), false);
    place (segmented, 200, 24);
    ASSERT_EQ (ControlProbe::keyCount (segmented), 4);
    // Writes the keys' toggle states as a string, one digit per key from the first on, so that a
    // single comparison also catches two lit keys or none.
    const auto litKeys = [&] {
        juce::String lit;
        for (int i = 0; i < 4; ++i)
            lit << (ControlProbe::key (segmented, i).getToggleState() ? "1" : "0");
        return lit;
    };
    for (int i = 0; i < 4; ++i)
    {
        auto& key = ControlProbe::key (segmented, i);
        EXPECT_EQ (key.getButtonText(), mlx::specs()[mlx::pChorus].choices[i]);
        // The accent given to the Segmented reaches each key with its half-transparent alpha
        // intact.
        EXPECT_EQ (theme::accentOf (key, theme::yellow).getARGB(), 0x805b9cf0u);
        // Keys must not toggle themselves: the lit state comes from the parameter, and a
        // self-toggling key would go dark when clicked while lit.
        EXPECT_FALSE (key.getClickingTogglesState());
    }
    EXPECT_EQ (litKeys(), "0100");

    HostLog log (parameter (mlx::pChorus));
    auto& third = ControlProbe::key (segmented, 2);
    click (third, { 5, 5 });
    EXPECT_FLOAT_EQ (live (mlx::pChorus), 2.0f);
    EXPECT_EQ (log.events, "[s]");
    EXPECT_EQ (litKeys(), "0010");
    click (third, { 5, 5 }); // the lit key stays lit and the host hears nothing
    EXPECT_EQ (log.events, "[s]");
    EXPECT_EQ (litKeys(), "0010");

    processor.setParam (mlx::pChorus, 3.0f);
    // A change made outside the widget moves the light too, so the keys follow the parameter and
    // not just clicks.
    EXPECT_EQ (litKeys(), "0001");

    // Rounded halves to even; a value outside the keys lights none.
    for (auto [value, lit] : { std::pair { 1.5f, "0010" }, { 2.5f, "0010" }, { 0.5f, "1000" }, { 3.4f, "0001" },
                               { -1.0f, "0000" }, { 4.0f, "0000" } })
    {
        // 1.5 and 2.5 both light key 2, and 0.5 lights key 0. Rounding half up would light key 3
        // for 2.5 and key 1 for 0.5.
        ControlProbe::show (segmented, value);
        EXPECT_EQ (litKeys(), lit) << value;
    }
}

TEST_F (Controls, SegmentedLaysItsKeysOutWithGaps)
{
    const auto layout = [&] (bool vertical, int length) {
        Segmented segmented (processor, mlx::pChorus, theme::blue, vertical);
        // The length runs along the row or column, and the other side stays at 30 in both
        // directions.
        segmented.setSize (vertical ? 30 : length, vertical ? length : 30);
        std::vector<juce::Rectangle<int>> keys;
        for (int i = 0; i < ControlProbe::keyCount (segmented); ++i)
            keys.push_back (ControlProbe::key (segmented, i).getBounds());
        return keys;
    };
    // Four keys in 19 pixels: 2.5 wide at 0, 5.5, 11 and 16.5, halves rounded to even.
    const std::vector<juce::Rectangle<int>> row { { 0, 0, 2, 30 }, { 6, 0, 2, 30 }, { 11, 0, 2, 30 }, { 16, 0, 2, 30 } };
    // Three gaps of 3 leave 10 pixels for four keys, so each is 2.5 wide and starts 5.5 after the
    // one before. 5.5 rounds to 6 and 16.5 to 16.
    EXPECT_EQ (layout (false, 19), row);
    // A vertical strip must be the same layout with x and y, and width and height, swapped.
    std::vector<juce::Rectangle<int>> column;
    for (auto r : row)
        column.push_back ({ r.getY(), r.getX(), r.getHeight(), r.getWidth() });
    EXPECT_EQ (layout (true, 19), column);
    // Here (100 - 9) / 4 is 22.75, with starts at 0, 25.75, 51.5 and 77.25. The rounded last key
    // ends exactly at 100.
    const std::vector<juce::Rectangle<int>> wide { { 0, 0, 23, 30 }, { 26, 0, 23, 30 }, { 52, 0, 23, 30 }, { 77, 0, 23, 30 } };
    EXPECT_EQ (layout (false, 100), wide);
}

TEST_F (Controls, StepperDragsWholeStepsEveryEightPixels)
{
    Stepper stepper (processor, mlx::pRootNote, theme::cyan, {}, true);
    place (stepper, 90, 40);
    // Pressed on the right half: a press that never becomes a drag is a click up.
    const struct { int up; float value; const char* host; } cases[] = {
        { 4, 58.0f, "[s]" }, { 5, 57.0f, "[]" }, { 15, 58.0f, "[s]" }, { 16, 59.0f, "[s]" }, { -8, 56.0f, "[s]" },
    };
    // The cases bracket two limits. Movement of 4 pixels is still a click and 5 is a drag; the
    // drag then counts whole steps by truncation, so 5 / 8 gives 0, 15 / 8 gives 1 and 16 / 8
    // gives 2.
    for (const auto& c : cases)
    {
        processor.setParam (mlx::pRootNote, 57.0f);
        // A fresh log per case, created after the reset to 57, so each string covers one drag.
        HostLog log (parameter (mlx::pRootNote));
        drag (stepper, { 70, 25 }, { { 70, 25.0f - (float) c.up } });
        EXPECT_FLOAT_EQ (live (mlx::pRootNote), c.value) << c.up;
        // An empty pair of brackets is a drag that opened and closed its gesture without reaching
        // a new value.
        EXPECT_EQ (log.events, c.host) << c.up;
        EXPECT_FLOAT_EQ (ControlProbe::value (stepper), c.value);
    }

    // Every pixel on the way sends only the values that change.
    processor.setParam (mlx::pRootNote, 57.0f);
    HostLog log (parameter (mlx::pRootNote));
    // The pointer is 1, 4, 8, 12 and 16 pixels above the press, which is 0, 0, 1, 1 and 2 steps:
    // two changes, so two sends.
    drag (stepper, { 70, 25 }, { { 70, 24 }, { 70, 21 }, { 70, 17 }, { 70, 13 }, { 70, 9 } });
    EXPECT_FLOAT_EQ (live (mlx::pRootNote), 59.0f);
    EXPECT_EQ (log.events, "[ss]");

    // A float row moves its whole range over 200 pixels.
    Stepper drive (processor, mlx::pDrive, theme::cyan, {}, false);
    place (drive, 90, 30);
    processor.setParam (mlx::pDrive, 20.0f);
    drag (drive, { 10, 15 }, { { 10, -5 } });
    // 20 of 200 pixels is a tenth of the 0 to 100 range, so 20 becomes 30. The press was on the
    // left half, yet the value rose: a drag's direction comes from the movement alone.
    EXPECT_FLOAT_EQ (live (mlx::pDrive), 30.0f);
}

TEST_F (Controls, StepperDragIsNeverAlsoAClick)
{
    Stepper stepper (processor, mlx::pRootNote, theme::cyan, {}, false);
    place (stepper, 90, 30);

    // At its maximum, dragged up and released on the left half: the value could not move, and stays.
    processor.setParam (mlx::pRootNote, 84.0f);
    HostLog log (parameter (mlx::pRootNote));
    // 25 pixels up would be three steps, all beyond 84. If the release also counted as a click,
    // the left half would step down to 83.
    drag (stepper, { 5, 15 }, { { 5, 0 }, { 5, -10 } });
    EXPECT_FLOAT_EQ (live (mlx::pRootNote), 84.0f);
    EXPECT_EQ (log.events, "[]");

    // The same at the minimum, dragged down and released on the right half.
    processor.setParam (mlx::pRootNote, 24.0f);
    log.events.clear();
    // Here a stray click on the right half would raise 24 to 25.
    drag (stepper, { 85, 15 }, { { 85, 40 } });
    EXPECT_FLOAT_EQ (live (mlx::pRootNote), 24.0f);
    EXPECT_EQ (log.events, "[]");

    // A drag back to where it started is not a click either.
    processor.setParam (mlx::pRootNote, 57.0f);
    log.events.clear();
    // 16 pixels up sends 59 and the return sends 57, both within one gesture. A click judged by
    // the release position alone would have left 58.
    drag (stepper, { 85, 15 }, { { 85, -1 }, { 85, 15 } });
    EXPECT_FLOAT_EQ (live (mlx::pRootNote), 57.0f);
    EXPECT_EQ (log.events, "[ss]");
}

TEST_F (Controls, StepperClicksStepByHalves)
{
    Stepper root (processor, mlx::pRootNote, theme::cyan, {}, false);
    place (root, 90, 30);
    // 90 wide: the left half is x < 45, also inside the middle third of a row without choices.
    for (auto [x, value] : { std::pair { 0, 56.0f }, { 30, 56.0f }, { 44, 56.0f }, { 45, 58.0f }, { 59, 58.0f }, { 89, 58.0f } })
    {
        // Back to 57 on every pass, so that each position is judged by a single step from the same
        // start.
        processor.setParam (mlx::pRootNote, 57.0f);
        HostLog log (parameter (mlx::pRootNote));
        click (root, { (float) x, 15 });
        EXPECT_FLOAT_EQ (live (mlx::pRootNote), value) << x;
        EXPECT_EQ (log.events, "[s]");
    }

    // Choice rows step outside the middle third.
    Stepper chorus (processor, mlx::pChorus, theme::cyan, {}, false);
    place (chorus, 90, 30);
    // 29 is the last pixel of the left third and 60 the first of the right third, the closest
    // positions to the middle that still step.
    for (auto [x, value] : { std::pair { 29, 0.0f }, { 60, 2.0f } })
    {
        processor.setParam (mlx::pChorus, 1.0f);
        click (chorus, { (float) x, 15 });
        EXPECT_FLOAT_EQ (live (mlx::pChorus), value) << x;
    }

    // Float rows step a twentieth of their range and stop at the ends without telling the host.
    Stepper volume (processor, mlx::pVolume, theme::cyan, {}, false);
    place (volume, 90, 30);
    processor.setParam (mlx::pVolume, 0.0f);
    click (volume, { 80, 15 });
    // The range from -36 to 12 spans 48 dB, and a twentieth of that is 2.4.
    EXPECT_NEAR (live (mlx::pVolume), 2.4f, 1.0e-4f);
    processor.setParam (mlx::pVolume, 12.0f);
    HostLog volumeLog (parameter (mlx::pVolume));
    click (volume, { 80, 15 });
    EXPECT_FLOAT_EQ (live (mlx::pVolume), 12.0f);
    // A click that cannot change the value opens no gesture at all, unlike a blocked drag, which
    // leaves an empty pair.
    EXPECT_EQ (volumeLog.events, "");

    // Alt-click returns to the row's default, also in a choice row's middle third.
    processor.setParam (mlx::pRootNote, 70.0f);
    HostLog rootLog (parameter (mlx::pRootNote));
    // At x = 80 a plain click would step 70 up to 71, so landing on 57 shows that the modifier is
    // checked before the half.
    click (root, { 80, 15 }, juce::ModifierKeys::altModifier);
    EXPECT_FLOAT_EQ (live (mlx::pRootNote), 57.0f);
    EXPECT_EQ (rootLog.events, "[s]");
    processor.setParam (mlx::pChorus, 3.0f);
    click (chorus, { 45, 15 }, juce::ModifierKeys::altModifier);
    EXPECT_FLOAT_EQ (live (mlx::pChorus), 1.0f);
}

TEST_F (Controls, StepperWheelStepsOncePerNotchOrPerAccumulatedMovement)
{
    Stepper stepper (processor, mlx::pRootNote, theme::cyan, {}, false);
    place (stepper, 90, 30);
    processor.setParam (mlx::pRootNote, 57.0f);
    HostLog log (parameter (mlx::pRootNote));

    // Mouse wheels: one step per event, whatever its size; reversed wheels turn the other way.
    const struct { float dy; bool reversed; float value; } notches[] = {
        { 0.1f, false, 58.0f }, { 0.9f, false, 59.0f }, { -0.3f, false, 58.0f }, { 0.1f, true, 57.0f }, { 0.0f, false, 57.0f },
    };
    for (const auto& n : notches)
    {
        // The rows build on each other: 57, 58, 59, 58, then 57 because the reversed flag turns an
        // upward movement into a step down.
        wheel (stepper, n.dy, false, n.reversed);
        EXPECT_FLOAT_EQ (live (mlx::pRootNote), n.value) << n.dy;
    }
    // Four gestures for five events: the movement of 0 neither steps nor opens a gesture.
    EXPECT_EQ (log.events, "[s][s][s][s]");

    // Trackpads: many small deltas add up to one step per 0.06; a reversal cancels.
    const struct { float dy; float value; } smooth[] = {
        { 0.025f, 57.0f }, { 0.025f, 57.0f }, { 0.025f, 58.0f }, // 0.075: one step, and a fresh start
        { 0.04f, 58.0f }, { -0.03f, 58.0f }, { 0.04f, 58.0f },   // 0.05 after the reversal
        { 0.02f, 59.0f },                                         // 0.07
        { -0.05f, 59.0f }, { -0.05f, 58.0f },                     // down as well
    };
    for (const auto& s : smooth)
    {
        // A step discards the remainder. Were the 0.015 left from 0.075 kept, the sixth row would
        // reach 0.065 and step too early. The rows share one running sum, so their order matters.
        wheel (stepper, s.dy, true);
        EXPECT_FLOAT_EQ (live (mlx::pRootNote), s.value) << s.dy;
    }
}

TEST_F (Controls, StepperListAnswerSetsTheChoice)
{
    // Not placed in the panel: the answer is handed over directly, so no list has to open and no
    // display is needed.
    Stepper stepper (processor, mlx::pChorus, theme::cyan, {}, false);
    processor.setParam (mlx::pChorus, 1.0f);
    HostLog log (parameter (mlx::pChorus));
    ControlProbe::listChosen (stepper, 0); // dismissed
    EXPECT_FLOAT_EQ (live (mlx::pChorus), 1.0f);
    EXPECT_EQ (log.events, "");
    ControlProbe::listChosen (stepper, 4); // item 4 is choice 3
    EXPECT_FLOAT_EQ (live (mlx::pChorus), 3.0f);
    EXPECT_EQ (log.events, "[s]");
}

TEST_F (Controls, StepperListOpensInTheMiddleThirdOfChoiceRows)
{
    // The lists open as real desktop windows, which cannot be created without a display.
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    auto& desktop = juce::Desktop::getInstance();
    // Finds a window that opened since an earlier listing by comparing pointers, and gives null
    // when there is none. The stored pointers are never dereferenced, so it does not matter if one
    // of those windows has closed.
    const auto newWindow = [&] (const juce::Array<juce::Component*>& before) -> juce::Component* {
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (! before.contains (desktop.getComponent (i)))
                return desktop.getComponent (i);
        return nullptr;
    };
    const auto windows = [&] {
        juce::Array<juce::Component*> all;
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            all.add (desktop.getComponent (i));
        return all;
    };

    // Held by pointer so that the last part can destroy it while its list is still open.
    auto stepper = std::make_unique<Stepper> (processor, mlx::pChorus, theme::cyan, juce::String(), false);
    place (*stepper, 90, 30);
    processor.setParam (mlx::pChorus, 1.0f);
    HostLog log (parameter (mlx::pChorus));

    // The first and last pixel of the middle third of 90.
    for (int x : { 30, 59 })
    {
        // The listing must be taken before the click, or the new menu would count as already
        // there.
        const auto before = windows();
        click (*stepper, { (float) x, 15 });
        auto* menu = newWindow (before);
        ASSERT_NE (menu, nullptr) << x;
        EXPECT_EQ (&menu->getLookAndFeel(), &look); // the stepper's look, not the default one
        // The list is at least as wide as the stepper that opened it.
        EXPECT_GE (menu->getWidth(), 90);
        juce::PopupMenu::dismissAllActiveMenus();
        // Dismissal takes effect through the message loop, so wait for the window to go, then pump
        // a little longer to let a late answer arrive before the value is checked.
        testing_support::pumpMessagesUntil ([&] { return newWindow (before) == nullptr; }, 2000);
        testing_support::pumpMessagesFor (50);
        EXPECT_FLOAT_EQ (live (mlx::pChorus), 1.0f); // dismissed: nothing changes
        EXPECT_EQ (log.events, "");
    }

    // A row without choices steps instead.
    Stepper octave (processor, mlx::pOctave, theme::cyan, {}, false);
    place (octave, 90, 30);
    processor.setParam (mlx::pOctave, 0.0f);
    // Listed again now that the earlier menus are closed; the last check reuses it, as the octave
    // click opens no window.
    const auto before = windows();
    click (octave, { 50, 15 });
    EXPECT_EQ (newWindow (before), nullptr);
    // x = 50 lies in the middle third but also in the right half, so the row steps up.
    EXPECT_FLOAT_EQ (live (mlx::pOctave), 1.0f);

    // A stepper gone before its list answers: the answer is dropped.
    click (*stepper, { 45, 15 });
    // Makes sure a list really is open, since otherwise destroying the stepper would prove
    // nothing.
    ASSERT_NE (newWindow (before), nullptr);
    stepper.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    // Gives the pending answer time to be delivered after the stepper is gone, which must neither
    // crash nor change the value.
    testing_support::pumpMessagesFor (100);
    EXPECT_FLOAT_EQ (live (mlx::pChorus), 1.0f);
}

TEST_F (Controls, SwitchFlipsItsParameter)
{
    processor.setParam (mlx::pFat, 0.0f);
    Switch fat (processor, mlx::pFat, "FAT", theme::green);
    place (fat, 80, 24);
    EXPECT_FALSE (ControlProbe::isOn (fat));

    HostLog log (parameter (mlx::pFat));
    click (fat, { 40, 12 });
    EXPECT_FLOAT_EQ (live (mlx::pFat), 1.0f);
    EXPECT_TRUE (ControlProbe::isOn (fat));
    click (fat, { 40, 12 });
    EXPECT_FLOAT_EQ (live (mlx::pFat), 0.0f);
    // Each click is a complete gesture of its own with a single value.
    EXPECT_EQ (log.events, "[s][s]");

    processor.setParam (mlx::pFat, 1.0f);
    EXPECT_TRUE (ControlProbe::isOn (fat));
    for (auto [value, on] : { std::pair { 0.5f, false }, { 0.51f, true }, { 0.0f, false } })
    {
        ControlProbe::show (fat, value);
        // On means strictly above one half: 0.5 is still off and 0.51 is on.
        EXPECT_EQ (ControlProbe::isOn (fat), on) << value;
    }
}

TEST_F (Controls, PaintTheirStateWithTheThemesPrimitives)
{
    // The skin is shared by all painting, so it is fixed here before any snapshot; the pixel areas
    // and colours below hold for this one.
    theme::skin = 0;

    // Knob: the value arc in its colour, caption and value text below.
    processor.setParam (mlx::pDrive, 100.0f);
    Knob knob (processor, mlx::pDrive, theme::orange, "GRIT");
    place (knob, 60, 88);
    const auto knobImage = snapshot (knob);
    // Drive is at its maximum, so the value arc runs its full length and gives plenty of pixels to
    // count.
    EXPECT_GT (inkOf (knobImage, theme::orange, { 0, 0, 60, 60 }), 40);
    EXPECT_GT (lightInk (knobImage, { 0, 60, 60, 14 }), 10);
    // The value text is drawn in a slightly brighter orange than the arc, in the 14 rows below the
    // caption.
    EXPECT_GT (inkOf (knobImage, theme::orange.brighter (0.15f), { 0, 74, 60, 14 }), 5);

    // Stepper: value text in its colour between the arrows; the caption only when asked for.
    Stepper captioned (processor, mlx::pChord, theme::cyan, {}, true), bare (processor, mlx::pChord, theme::cyan, {}, false);
    place (captioned, 90, 40);
    place (bare, 90, 40);
    const auto withCaption = snapshot (captioned), without = snapshot (bare);
    EXPECT_GT (lightInk (withCaption, { 0, 0, 90, 13 }), 10);
    // Without a caption the text is centred in the full height, which leaves the top rows free of
    // light pixels.
    EXPECT_EQ (lightInk (without, { 0, 0, 90, 6 }), 0);
    EXPECT_GT (inkOf (withCaption, theme::cyan, { 14, 17, 62, 23 }), 10);
    // No cyan left of x = 13: the value text must not run into the arrow.
    EXPECT_EQ (inkOf (withCaption, theme::cyan, { 0, 17, 13, 23 }), 0);
    EXPECT_GT (inkOf (without, theme::cyan, { 14, 0, 62, 40 }), 10);
    // The left arrow: dim grey just inside the display's left edge.
    const auto arrow = without.getPixelAt (9, 20);
    EXPECT_GT (testing_support::luma (arrow), 200);
    EXPECT_LT (arrow.getSaturation(), 0.25f);

    // A long text in a narrow stepper stays between the arrows.
    Stepper narrow (processor, mlx::pMoveRate, theme::cyan, {}, false);
    processor.setParam (mlx::pMoveRate, 0.0f); // "8 BARS"
    place (narrow, 50, 30);
    const auto narrowImage = snapshot (narrow);
    EXPECT_GT (inkOf (narrowImage, theme::cyan, { 14, 0, 22, 30 }), 5);
    // Both arrow zones are summed, so a spill on either side fails the check.
    EXPECT_EQ (inkOf (narrowImage, theme::cyan, { 0, 0, 12, 30 }) + inkOf (narrowImage, theme::cyan, { 39, 0, 11, 30 }), 0);

    // Segmented: the lit key in the accent colour, the others grey.
    processor.setParam (mlx::pChorus, 2.0f);
    Segmented segmented (processor, mlx::pChorus, theme::magenta, false);
    place (segmented, 200, 24);
    const auto keys = snapshot (segmented);
    // At 200 wide a key is 47.75 pixels and starts 50.75 after the last, so x = 125 is near the
    // middle of key 2 and x = 25 near that of key 0.
    EXPECT_NEAR (keys.getPixelAt (125, 12).getHue(), theme::magenta.getHue(), 0.04f);
    EXPECT_GT (keys.getPixelAt (125, 12).getSaturation(), 0.2f);
    EXPECT_LT (keys.getPixelAt (25, 12).getSaturation(), 0.2f);

    // Switch: the LED lit in its colour when on, dark when off.
    processor.setParam (mlx::pFat, 1.0f);
    Switch fat (processor, mlx::pFat, "FAT", theme::green);
    place (fat, 80, 24);
    const auto onImage = snapshot (fat);
    processor.setParam (mlx::pFat, 0.0f);
    // The same switch is painted twice with just the parameter changed between, so any difference
    // comes from its state.
    const auto offImage = snapshot (fat);
    EXPECT_GT (inkOf (onImage, theme::green, { 6, 4, 16, 16 }), 10);
    EXPECT_EQ (inkOf (offImage, theme::green, { 6, 4, 16, 16 }), 0);
    // The label has more light pixels when on, so the state shows in the text as well as in the
    // LED.
    EXPECT_GT (lightInk (onImage, { 24, 0, 56, 24 }), lightInk (offImage, { 24, 0, 56, 24 }));
}
