/*
 * Ties a rotary slider to one parameter and writes the caption and value beneath it. The
 * attachment carries changes both ways between slider and parameter; each change of the slider
 * repaints the text, which is read from the slider. The drag callbacks record whether a host
 * gesture is open, so that the destructor can close it.
 */
#include "look/Knob.h"

#include "engine/PluginProcessor.h"
#include "look/Draw.h"
#include "look/Theme.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
}

Knob::Knob (MarlockProcessor& processor, int index, juce::Colour knobColour, const juce::String& caption)
    : parameter (*processor.apvts.getParameter (mlx::specs()[(size_t) index].id)),
      paramIndex (index),
      label (caption.isEmpty() ? juce::String (mlx::specs()[(size_t) index].label) : caption),
      colour (knobColour)
{
    const auto& spec = mlx::specs()[(size_t) index];

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setPopupDisplayEnabled (false, false, nullptr);
    // Clockwise from 12 o'clock, from about 220 degrees at the lower left over the top to the
    // lower right, a sweep of 281 degrees. The last argument stops a drag at the ends instead of
    // wrapping.
    slider.setRotaryParameters (1.22f * pi, 2.78f * pi, true);
    slider.setMouseDragSensitivity (180);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    // Left as a property on the slider for the code that draws it. A range from -1 to 1 gets it; 0
    // to 1 does not.
    if (spansZero (spec.min, spec.max))
        slider.getProperties().set ("bipolar", true);

    // The value text belongs to this component, not to the slider, so the slider's own repaint
    // would leave it stale.
    slider.onValueChange = [this] { repaint(); };
    slider.onDragStart = [this] { dragOpen = true; };
    slider.onDragEnd = [this] { dragOpen = false; };
    addAndMakeVisible (slider);

    // Takes over range, skew and value, and returns to the default on a double-click or alt-click.
    attachment = std::make_unique<juce::SliderParameterAttachment> (parameter, slider, nullptr);
}

Knob::~Knob()
{
    // The slider would end a drag in progress only once the attachment is gone:
    // close the host's gesture here.
    slider.onDragEnd = nullptr;
    // Set only between drag start and drag end, so the gesture is closed just when one is open.
    if (dragOpen)
        parameter.endChangeGesture();
}

void Knob::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto strip = juce::jmin (28, h);
    // The largest square above the text strip. At 70 by 120 the strip takes 28, the side is 70 and
    // the dial starts at y = 11, centred in the space left.
    const auto side = juce::jmax (0, juce::jmin (w, h - strip));
    slider.setBounds ((w - side) / 2, (h - strip - side) / 2, side, side);
}

void Knob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Has to match the strip in resized(), or text and dial overlap. The caption takes up to 14
    // pixels first and the value gets the rest, so a very low knob loses its value line.
    const auto strip = juce::jmin (28.0f, h);
    const auto lineHeight = juce::jmin (strip, 14.0f);
    const auto top = h - strip;

    g.setColour (theme::shadow);
    theme::drawSpaced (g, label, { 0.0f, top + 1.0f, w, lineHeight }, 9.5f, 1.0f, juce::Justification::centred);
    g.setColour (theme::text.withAlpha ((juce::uint8) 0xeb));
    theme::drawSpaced (g, label, { 0.0f, top, w, lineHeight }, 9.5f, 1.0f, juce::Justification::centred);

    theme::drawGlowText (g, mlx::valueToText (paramIndex, (float) slider.getValue()),
                         { 0.0f, top + lineHeight, w, strip - lineHeight }, theme::font (10.5f),
                         colour.brighter (0.15f), juce::Justification::centred);
}
