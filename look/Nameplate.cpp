#include "look/Nameplate.h"

#include "look/Draw.h"
#include "look/Theme.h"

namespace theme
{
void drawNameplate (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The logo's bars in light metal, recoloured once per process.
    static const juce::Image lightBars = logoWithBars (juce::Colour (0xffeeeff1));
    drawNameplate (g, area, lightBars);
}

void drawNameplate (juce::Graphics& g, juce::Rectangle<float> area, const juce::Image& logo)
{
    const auto x = area.getX(), y = area.getY(), right = area.getRight();
    const auto centreY = area.getCentreY();

    drawPlate (g, area, 5.0f, juce::Colour (0xff3fd0c9), false);

    // Two small screws 7 units in from the ends; their slots turn with x like the plates' do.
    for (auto screwX : { x + 7.0f, right - 7.0f })
        drawScrew (g, { screwX, centreY }, 2.8f, 0.13f * screwX);

    // The engraved title well.
    const juce::Rectangle<float> well (x + 15.0f, y + 4.5f, area.getWidth() - 30.0f, area.getHeight() - 9.0f);
    g.setColour (juce::Colour (0x99000000));
    g.drawRoundedRectangle (well, 3.0f, 1.0f);
    g.setColour (juce::Colour (0x0fffffff));
    g.drawRoundedRectangle (well.translated (0.0f, 0.8f), 3.0f, 1.0f);

    constexpr float logoSide = 26.35f;
    const juce::Rectangle<float> logoSquare (x + 25.085f, centreY - logoSide / 2.0f, logoSide, logoSide);
    if (logo.isValid())
    {
        g.setOpacity (1.0f);
        g.drawImage (logo, logoSquare, juce::RectanglePlacement::centred);
    }

    constexpr float capHeight = 17.0f;
    const auto penEnd = drawLetters (g, "MARLOCK", logoSquare.getRight() + 10.0f, y + 30.5f, capHeight,
                                     0.13f * capHeight);

    // Two lines between the name and the well's right end, cut short rather than overflowing.
    const auto lineLeft = penEnd + 12.0f;
    const auto lineWidth = juce::jmax (0.0f, right - 17.0f - lineLeft);
    g.setFont (font (8.0f));
    const auto engrave = [&] (const juce::String& line, float lineY, juce::Colour colour) {
        const juce::Rectangle<float> box (lineLeft, lineY, lineWidth, 11.0f);
        g.setColour (juce::Colour (0x14ffffff));
        g.drawText (line, box.translated (0.0f, 0.8f), juce::Justification::centredLeft, true);
        g.setColour (colour);
        g.drawText (line, box, juce::Justification::centredLeft, true);
    };
    engrave ("DUB  DEEP  MINIMAL", y + 10.5f, juce::Colour (0xe63fd0c9));
    engrave ("BY TARNWICK", y + 22.5f, juce::Colour (0xffa0a5ad));
}
} // namespace theme
