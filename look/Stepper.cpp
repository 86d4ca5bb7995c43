/*
 * Shows one parameter's value as text between two arrows and edits it by click, drag, wheel or
 * list. Input does not touch the shown value: it goes to the parameter, and the attachment brings
 * the result back through showValue, which repaints. A click, a wheel step or a list choice is a
 * complete gesture in itself, while a drag opens one gesture when it passes the threshold and
 * closes it in mouseUp. mouseDown has to come first, as it records the position and value a drag
 * is measured from.
 */
#include "look/Stepper.h"

#include "core/JuceCompat.h"
#include "engine/PluginProcessor.h"
#include "look/Draw.h"
#include "look/Look.h"
#include "look/Theme.h"

#include <cmath>

namespace
{
constexpr int dragThreshold = 5;    // pixels before a press becomes a drag
constexpr int pixelsPerStep = 8;    // whole-number rows
constexpr float dragRange = 200.0f; // pixels for a float row's whole range
constexpr float wheelPerStep = 0.06f;

bool isFloat (const mlx::ParamSpec& spec) { return spec.kind == mlx::ParamKind::Float; }

// 8 tall and 5 wide, pointing left (-1) or right (+1).
juce::Path arrow (float tipX, float centreY, float pointing)
{
    // The base lies behind the tip, on the side away from the pointing direction: a tip at 10
    // pointing right has its base at 5, pointing left at 15.
    const auto baseX = tipX - 5.0f * pointing;
    juce::Path p;
    p.addTriangle (tipX, centreY, baseX, centreY - 4.0f, baseX, centreY + 4.0f);
    return p;
}
} // namespace

Stepper::Stepper (MarlockProcessor& processor, int index, juce::Colour textColour, const juce::String& caption,
                  bool showLabel)
    : parameter (*processor.apvts.getParameter (mlx::specs()[(size_t) index].id)),
      paramIndex (index),
      label (! showLabel ? juce::String() : caption.isEmpty() ? juce::String (mlx::specs()[(size_t) index].label) : caption),
      colour (textColour),
      attachment (parameter, [this] (float v) { showValue (v); }, nullptr)
{
    attachment.sendInitialUpdate();
}

Stepper::~Stepper()
{
    // If the component goes away in the middle of a drag, no mouseUp will come, and the host would
    // be left with an open gesture.
    if (dragging)
        parameter.endChangeGesture();
}

void Stepper::showValue (float newValue)
{
    value = newValue;
    repaint();
}

void Stepper::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    juce::Rectangle<float> display (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
    if (label.isNotEmpty())
    {
        const auto lineHeight = juce::jmin (h, 14.0f);
        g.setColour (theme::shadow);
        theme::drawSpaced (g, label, { 0.0f, 1.0f, w, lineHeight }, 9.5f, 1.0f, juce::Justification::centred);
        g.setColour (theme::text.withAlpha ((juce::uint8) 0xeb));
        theme::drawSpaced (g, label, { 0.0f, 0.0f, w, lineHeight }, 9.5f, 1.0f, juce::Justification::centred);
        const auto gap = juce::jmin (h - lineHeight, 3.0f);
        // With a label and a height of 40, the line takes 14 and the gap 3, so the display starts
        // at 18 and is 21 high.
        display = { 1.0f, lineHeight + gap + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - lineHeight - gap - 2.0f, 0.0f) };
    }

    theme::drawDisplay (g, display, 4.0f);

    // Room for the arrows on both sides; a long text is squeezed, down to 0.6 of its width.
    const auto text = mlx::valueToText (paramIndex, value);
    const auto room = display.getWidth() - 26.0f;
    auto font = theme::font (juce::jmin (0.55f * display.getHeight(), 13.5f));
    const auto textWidth = compat::stringWidth (font, text);
    // In a display 100 wide the room is 74: a text 100 wide is scaled to 0.74, while one 150 wide
    // would need 0.49 and stops at 0.6.
    if (textWidth > room)
        font = font.withHorizontalScale (juce::jmax (0.6f, room / textWidth));
    theme::drawGlowText (g, text, { display.getX() + 13.0f, display.getY(), juce::jmax (room, 0.0f), display.getHeight() },
                         font, colour, juce::Justification::centred);

    const auto centreY = display.getCentreY();
    for (const auto& a : { arrow (display.getX() + 6.0f, centreY, -1.0f), arrow (display.getRight() - 6.0f, centreY, 1.0f) })
    {
        g.setColour (theme::shadow);
        g.fillPath (a, juce::AffineTransform::translation (0.0f, 0.8f));
        g.setColour (theme::textDim);
        g.fillPath (a);
    }

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x12ffffff), display.getY(),
                                                       juce::Colour (0x00ffffff), centreY));
    g.fillRoundedRectangle ({ display.getX() + 1.5f, display.getY() + 1.5f, juce::jmax (display.getWidth() - 3.0f, 0.0f),
                              display.getHeight() / 2.0f },
                            3.0f);
}

void Stepper::mouseDown (const juce::MouseEvent& e)
{
    dragStartY = e.y;
    dragStartValue = value;
    dragging = false;
}

void Stepper::mouseDrag (const juce::MouseEvent& e)
{
    const auto d = dragStartY - e.y; // upwards positive
    if (! dragging)
    {
        if (std::abs (d) < dragThreshold)
            return;
        dragging = true;
        parameter.beginChangeGesture();
    }

    const auto& spec = mlx::specs()[(size_t) paramIndex];
    // Both forms start from the value at mouseDown, so rounding does not build up and dragging
    // back restores it. A float row moves a quarter of its range in 50 pixels. For whole numbers
    // the integer division drops the remainder: 20 pixels up give +2, 20 down give -2, and the
    // first step comes at 8, after the gesture has opened at 5.
    const auto v = mlx::legalValue (paramIndex, isFloat (spec) ? dragStartValue + (spec.max - spec.min) * (float) d / dragRange
                                                               : std::round (dragStartValue) + (float) (d / pixelsPerStep));
    const auto normalised = parameter.convertTo0to1 (v);
    // Movement within the same step yields the same value, and the host is not notified again.
    if (normalised != parameter.getValue())
        parameter.setValueNotifyingHost (normalised);
}

void Stepper::mouseUp (const juce::MouseEvent& e)
{
    // A drag, whether or not it could move the value, is never also a click.
    if (dragging)
    {
        dragging = false;
        parameter.endChangeGesture();
        return;
    }

    // The position of the press decides, not that of the release.
    const auto x = e.getMouseDownX();
    const auto w = getWidth();
    const auto third = w / 3;
    if (e.mods.isAltDown())
        attachment.setValueAsCompleteGesture (mlx::specs()[(size_t) paramIndex].defaultValue);
    else if (mlx::specs()[(size_t) paramIndex].kind == mlx::ParamKind::Choice && x >= third && x < w - third)
        showList();
    else
        step (x < w / 2 ? -1 : 1);
}

void Stepper::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Undoes a reversed scroll setting, so that the sign follows the wheel's own movement.
    const auto dy = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    if (wheel.isSmooth)
    {
        // Trackpads send many small deltas: one step per 0.06 of movement, reversals cancel.
        wheelAccumulator += dy;
        if (std::abs (wheelAccumulator) >= wheelPerStep)
        {
            step (wheelAccumulator > 0.0f ? 1 : -1);
            // Cleared rather than reduced by the threshold, so a single large delta makes one step
            // and its surplus is dropped.
            wheelAccumulator = 0.0f;
        }
    }
    else if (dy != 0.0f)
    {
        step (dy > 0.0f ? 1 : -1);
    }
}

void Stepper::step (int direction)
{
    const auto& spec = mlx::specs()[(size_t) paramIndex];
    // A float row moves by a twentieth of its range, 0.5 for a range of 0 to 10; other rows move
    // by one whole number.
    const auto next = isFloat (spec) ? value + (float) direction * (spec.max - spec.min) / 20.0f
                                     : std::round (value) + (float) direction;
    attachment.setValueAsCompleteGesture (mlx::legalValue (paramIndex, next));
}

void Stepper::showList()
{
    const auto current = juce::roundToInt (value);
    juce::PopupMenu menu;
    for (int i = 0; i < mlx::specs()[(size_t) paramIndex].choices.size(); ++i)
        menu.addItem (i + 1, mlx::valueToText (paramIndex, (float) i), true, i == current);

    theme::withLookOf (*this, menu)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                        [safe = juce::Component::SafePointer<Stepper> (this)] (int result) {
                            if (safe != nullptr)
                                safe->listChosen (result);
                        });
}

void Stepper::listChosen (int result)
{
    if (result > 0)
        attachment.setValueAsCompleteGesture ((float) (result - 1));
}
