/*
 * Shows a choice parameter as a row or column of keys. A click sends the index of its choice to
 * the parameter, and the attachment answers through showValue, which sets the toggle state of
 * every key, so changes from the host and from the mouse take the same path.
 */
#include "look/Segmented.h"

#include "engine/PluginProcessor.h"
#include "look/Look.h"

Segmented::Segmented (MarlockProcessor& processor, int index, juce::Colour accent, bool isVertical)
    : attachment (*processor.apvts.getParameter (mlx::specs()[(size_t) index].id),
                  [this] (float value) { showValue (value); }, nullptr),
      vertical (isVertical)
{
    const auto& choices = mlx::specs()[(size_t) index].choices;
    for (int i = 0; i < choices.size(); ++i)
    {
        auto* button = buttons.add (new juce::TextButton (choices[i]));
        theme::setAccent (*button, accent);
        // Lit only by the parameter, never by the click itself.
        button->setClickingTogglesState (false);
        button->onClick = [this, i] { attachment.setValueAsCompleteGesture ((float) i); };
        addAndMakeVisible (button);
    }
    // Sent after the loop, since showValue can light just the keys that already exist.
    attachment.sendInitialUpdate();
}

void Segmented::showValue (float value)
{
    const auto lit = juce::roundToInt (value);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == lit, juce::dontSendNotification);
}

void Segmented::resized()
{
    const auto n = buttons.size();
    if (n == 0)
        return;

    const auto length = (float) (vertical ? getHeight() : getWidth());
    const auto size = (length - 3.0f * (float) (n - 1)) / (float) n;
    for (int i = 0; i < n; ++i)
    {
        // Rounding each start from the exact position keeps errors from adding up: three keys in
        // 100 are 31.33 long, start at 0, 34 and 69, and end at 100.
        const auto start = juce::roundToInt ((float) i * (size + 3.0f));
        const auto extent = juce::jmax (0, juce::roundToInt (size));
        if (vertical)
            buttons[i]->setBounds (0, start, getWidth(), extent);
        else
            buttons[i]->setBounds (start, 0, extent, getHeight());
    }
}
