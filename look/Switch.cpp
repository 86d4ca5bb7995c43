/*
 * Ties a drawn on/off key to one parameter: a click only sends the opposite value, and the
 * attachment's callback sets the shown state and repaints, so clicks and host changes take the
 * same path.
 */
#include "look/Switch.h"

#include "engine/PluginProcessor.h"
#include "look/Draw.h"
#include "look/Theme.h"

Switch::Switch (MarlockProcessor& processor, int index, const juce::String& caption, juce::Colour ledColour)
    : label (caption),
      colour (ledColour),
      attachment (*processor.apvts.getParameter (mlx::specs()[(size_t) index].id),
                  [this] (float value) { showValue (value); }, nullptr)
{
    // The attachment reports only later changes by itself; without this call the key would show
    // off until the parameter next moves.
    attachment.sendInitialUpdate();
}

void Switch::showValue (float value)
{
    on = value > 0.5f;
    repaint();
}

void Switch::mouseDown (const juce::MouseEvent&)
{
    attachment.setValueAsCompleteGesture (on ? 0.0f : 1.0f);
}

void Switch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The limits keep both sizes from going negative in a tiny component: a height of 2 gives 1 -
    // 2.5, held at 0.
    const juce::Rectangle<float> keyArea (1.0f, 0.5f, juce::jmax (w - 2.0f, 0.0f),
                                          juce::jmax (juce::jmax (h - 1.0f, 0.0f) - 2.5f, 0.0f));
    theme::drawKey (g, keyArea, 5.0f, on ? juce::Colour (0xff3a3d44) : theme::key, on, false, true);

    // Everything on the face sinks with it when on.
    const juce::Point<float> face (1.0f, on ? 1.5f : 0.5f);
    theme::drawLed (g, { face.x + 13.0f, face.y + keyArea.getHeight() / 2.0f }, 4.0f, colour, on);
    g.setColour (on ? theme::text : theme::textDim);
    theme::drawSpaced (g, label, { face.x + 22.0f, face.y, juce::jmax (keyArea.getWidth() - 22.0f, 0.0f), keyArea.getHeight() },
                       11.0f, 1.5f, juce::Justification::centred);
}
