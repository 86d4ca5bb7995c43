/*
 * Shows a one-line message on a rounded strip, with three buttons laid out from the right edge and
 * the text kept to the space left of them.
 */
#include "window/UpdateBanner.h"

#include "look/Theme.h"

namespace
{
constexpr float cornerRadius = 8.0f;
constexpr int buttonInset = 8, buttonGap = 6;
constexpr int downloadWidth = 110, laterWidth = 66, skipWidth = 60;
// Set by hand, so it must follow any change to the widths above.
constexpr int buttonsWidth = 270; // the three buttons, their gaps and the inset before them
} // namespace

UpdateBanner::UpdateBanner()
{
    // DOWNLOAD is the lit key: the one the banner is there for.
    downloadButton.setToggleState (true, juce::dontSendNotification);
    for (auto* button : { &downloadButton, &laterButton, &skipButton })
        addAndMakeVisible (button);
}

void UpdateBanner::setMessage (const juce::String& text)
{
    message = text;
    // The layout does not depend on the text, so a repaint is enough.
    repaint();
}

void UpdateBanner::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (0xff1d1a0c));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);

    g.setColour (theme::yellow);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), cornerRadius, 1.2f);

    g.setFont (theme::font (13.0f));
    // At a width of 600 the text gets 302 pixels and ends at 316, 28 short of DOWNLOAD at 344;
    // below 299 it gets none.
    const auto textWidth = juce::jmax (0, juce::jmax (0, getWidth() - 28) - buttonsWidth);
    g.drawText (message, juce::Rectangle<int> (14, 0, textWidth, getHeight()), juce::Justification::centredLeft, true);
}

void UpdateBanner::resized()
{
    auto area = getLocalBounds().reduced (buttonInset);
    // Cut from the right, so a banner too narrow squeezes DOWNLOAD first.
    skipButton.setBounds (area.removeFromRight (skipWidth));
    area.removeFromRight (buttonGap);
    laterButton.setBounds (area.removeFromRight (laterWidth));
    area.removeFromRight (buttonGap);
    downloadButton.setBounds (area.removeFromRight (downloadWidth));
}
