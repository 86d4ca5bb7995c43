/*
 * Draws a title as separate filled glyph outlines, so that the caller can set its size by the
 * height of the capitals rather than by font height. The font is measured at 40 and scaled, then
 * each letter is placed at a pen position that moves on by the letter's own width and the gap. The
 * final pen position is returned for whatever follows the title.
 */
#include "look/Draw.h"

#include "look/Theme.h"

namespace theme
{
namespace
{
// One character's outline laid out alone, origin on the baseline.
juce::Path glyphOutline (const juce::Font& f, juce::juce_wchar character)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (f, juce::String::charToString (character), 0.0f, 0.0f, 1.0e6f, false);
    juce::Path path;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        glyphs.getGlyph (i).createPath (path);
    return path;
}
} // namespace

float drawLetters (juce::Graphics& g, const juce::String& title, float penX, float baseline, float capHeight,
                   float letterGap)
{
    return drawLetters (g, title, penX, baseline, capHeight, letterGap, font (40.0f));
}

float drawLetters (juce::Graphics& g, const juce::String& title, float penX, float baseline, float capHeight,
                   float letterGap, const juce::Font& letterFont)
{
    const auto measuring = letterFont.withHeight (40.0f);
    auto capAt40 = glyphOutline (measuring, 'H').getBounds().getHeight();
    // A font without a measurable H (no glyph, empty outline) still gets a sensible size.
    if (! (capAt40 > 0.0f) || ! std::isfinite (capAt40))
        capAt40 = 0.72f * 40.0f;
    // Outline height grows in step with font height: if H is 28 tall at 40, a capHeight of 17
    // needs a font of 40 * 17 / 28, about 24.3.
    const auto letters = measuring.withHeight (40.0f * capHeight / capAt40);

    juce::ColourGradient metal = juce::ColourGradient::vertical (juce::Colour (0xffffffff), baseline - capHeight,
                                                                 juce::Colour (0xffd5d8dc), baseline);
    metal.addColour (0.48, juce::Colour (0xffa9adb3));
    metal.addColour (0.56, juce::Colour (0xfff2f4f6));

    bool afterBreak = true; // no gap before the first letter or after a space
    for (auto character : title)
    {
        if (character == ' ')
        {
            penX += 0.42f * capHeight;
            afterBreak = true;
            continue;
        }
        if (! afterBreak)
            penX += letterGap;
        afterBreak = false;

        auto shape = glyphOutline (letters, character);
        const auto bounds = shape.getBounds();
        // A character without an outline adds no width, though the gap before it has already been
        // added.
        if (shape.isEmpty())
            continue;
        // Subtracting the outline's left edge puts the ink itself at the pen, so the font's side
        // bearings play no part in the spacing.
        shape.applyTransform (juce::AffineTransform::translation (penX - bounds.getX(), baseline));

        g.setColour (juce::Colour (0xbf000000));
        g.fillPath (shape, juce::AffineTransform::translation (0.0f, 1.3f));
        g.setGradientFill (metal);
        g.fillPath (shape);

        penX += bounds.getWidth();
    }
    return penX;
}
} // namespace theme
