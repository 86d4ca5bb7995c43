/*
 * Paints one band of drawing primitives for each of three skins on a single image, compares a
 * plate colour between bands and writes the image to a PNG. drawBand reads the skin from the
 * shared theme::skin, so the test sets it before each call. Apart from the plate colours, only the
 * writing of the file and its size after reloading are checked; the other primitives are drawn
 * without a check on their pixels.
 */
#include <gtest/gtest.h>

#include "look/Draw.h"
#include "look/Theme.h"
#include "support/Paint.h"

using testing_support::SkinStateGuard;

namespace
{
// The escaped bytes are UTF-8 and need CharPointer_UTF8; String's constructor from a plain char
// pointer expects ASCII.
const juce::String star = juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85"));
const juce::String hollowStar = juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x86"));
const juce::String gear = juce::String (juce::CharPointer_UTF8 ("\xe2\x9a\x99"));

// One band of every primitive under the current skin, 1400 x 150 units.
void drawBand (juce::Graphics& g, float top)
{
    const auto band = juce::Rectangle<float> (0, top, 1400, 150);
    g.setGradientFill (juce::ColourGradient::vertical (theme::tinted (juce::Colour (0xff1b1d21)), band.getY(),
                                                       theme::tinted (juce::Colour (0xff09090b)), band.getBottom()));
    g.fillRect (band);
    // The tiling is anchored at 0, 0 for each band rather than at top, so the grain runs on
    // unbroken from one band to the next.
    g.setTiledImageFill (theme::grainTexture(), 0, 0, 1.0f);
    g.fillRect (band);

    // The shadow goes first and one unit lower; drawn second it would lie over the name.
    g.setColour (theme::shadow);
    theme::drawSpaced (g, theme::skinNames()[theme::skin], { 10, top + 5, 200, 14 }, 11.5f, 2.4f, juce::Justification::centredLeft);
    g.setColour (theme::textDim);
    theme::drawSpaced (g, theme::skinNames()[theme::skin], { 10, top + 4, 200, 14 }, 11.5f, 2.4f, juce::Justification::centredLeft);

    // Nameplate: plate, logo, metal letters.
    theme::drawPlate (g, { 10, top + 24, 330, 44 }, 5, theme::cyan, false);
    // Built on the first call and kept for the later bands; the bar colour passed in is the same
    // for each skin.
    static const auto logo = theme::logoWithBars (juce::Colour (0xffeeeff1));
    g.drawImage (logo, { 22, top + 33, 26.35f, 26.35f }, juce::RectanglePlacement::centred);
    // drawLetters returns where the pen stopped, which places the smaller text after it: that
    // begins 12 units to the right.
    const auto end = theme::drawLetters (g, "MARLOCK", 58, top + 54.5f, 17, 2.21f);
    g.setColour (juce::Colour (0xe63fd0c9));
    g.setFont (theme::font (8));
    g.drawText ("DUB  DEEP  MINIMAL", juce::Rectangle<float> (end + 12, top + 34, 120, 11), juce::Justification::centredLeft, true);

    // A panel plate with screws, LED and title.
    theme::drawPlate (g, { 10, top + 76, 330, 66 }, 9, theme::familyColour (mlx::Family::Dub), true);
    theme::drawLed (g, { 36, top + 92.5f }, 3.4f, theme::cyan, true);
    g.setColour (juce::Colour (0xf0e9ecf1));
    theme::drawSpaced (g, "DUB STATION", { 47, top + 84, 200, 18 }, 11.5f, 2.4f, juce::Justification::centredLeft);

    // Screws and LEDs.
    theme::drawScrew (g, { 370, top + 45 }, 9, 0.5f);
    theme::drawScrew (g, { 400, top + 45 }, 4.2f, 2.0952222f);
    theme::drawLed (g, { 370, top + 100 }, 6, theme::green, true);
    theme::drawLed (g, { 400, top + 100 }, 6, theme::green, false);
    theme::drawLed (g, { 425, top + 100 }, 4, theme::red, true);

    // Recess and display with glow text.
    theme::drawRecess (g, { 440, top + 24, 170, 50 }, 5);
    g.setColour (theme::textDim);
    theme::drawSpaced (g, "RECESS", { 450, top + 40, 150, 18 }, 10, 1.2f, juce::Justification::centred);
    theme::drawDisplay (g, { 440, top + 86, 170, 52 }, 6);
    theme::drawGlowText (g, "Cm7  C Eb G Bb", { 446, top + 96, 158, 32 }, theme::font (16), theme::cyan, juce::Justification::centred);

    // Keys: up, down, lit, lit and down, disabled; the star and gear labels.
    const struct { const char* label; bool pressed, lit, enabled; juce::Colour colour; } keys[] = {
        { "UP", false, false, true, theme::key },     { "DOWN", true, false, true, theme::key },
        { "LIT", false, true, true, theme::yellow },  { "LIT DN", true, true, true, theme::blue },
        { "OFF", false, false, false, theme::key },
    };
    float x = 630;
    for (const auto& k : keys)
    {
        const juce::Rectangle<float> area (x, top + 28, 64, 26);
        theme::drawKey (g, area, 5, k.colour, k.pressed, k.lit, k.enabled);
        // The cast picks the overload taking 0 to 255; a plain int would be ambiguous with the
        // float version.
        g.setColour ((k.lit ? theme::textOnLit : theme::text).withAlpha ((juce::uint8) (k.enabled ? 0xff : 0x73)));
        g.setFont (theme::font (11));
        // Labels move down with their key by one unit, not two, when it is both pressed and lit.
        g.drawText (k.label, area.translated (0, k.pressed || k.lit ? 1.0f : 0.0f), juce::Justification::centred);
        x += 74;
    }
    x = 630;
    for (const auto& symbol : { star, hollowStar, gear })
    {
        const juce::Rectangle<float> area (x, top + 82, 40, 30);
        theme::drawKey (g, area, 5, symbol == star ? theme::yellow : theme::key, false, symbol == star, true);
        g.setColour (symbol == star ? theme::textOnLit : theme::text);
        g.setFont (theme::font (16));
        g.drawText (symbol, area, juce::Justification::centred);
        x += 50;
    }

    // Knobs: unipolar at start and at 70 %, bipolar at centre and off centre.
    const float start = -2.35f, stop = 2.35f;
    // The second angle is 70 % of the sweep: -2.35 + 0.7 * 4.7 = 0.94.
    const struct { float angle; bool bipolar; juce::Colour colour; bool hover; } knobs[] = {
        { start, false, theme::yellow, false }, { start + 0.7f * (stop - start), false, theme::orange, true },
        { 0.0f, true, theme::blue, false },      { -1.2f, true, theme::magenta, false },
    };
    // Matched to knobs by index, so both lists must keep the same order and length.
    const char* knobLabels[] = { "UNI AT START", "UNI 70% HOVER", "BI AT CENTRE", "BI LEFT" };
    x = 1010;
    for (int i = 0; i < 4; ++i)
    {
        const auto& k = knobs[i];
        theme::drawKnob (g, { x, top + 28, 74, 74 }, k.angle, start, stop, k.colour, k.bipolar, k.hover);
        g.setColour (theme::textDim);
        g.setFont (theme::font (9));
        g.drawText (knobLabels[i], juce::Rectangle<float> (x - 10, top + 112, 94, 14), juce::Justification::centred);
        x += 96;
    }
}
} // namespace

TEST (LookContactSheet, EveryPrimitiveUnderThreeSkins)
{
    SkinStateGuard guard;
    const int skinsShown[] = { 0, 1, 5 }; // GRAPHITE, MIDNIGHT, GOLD
    const float scale = 2.0f;
    juce::Image sheet (juce::Image::ARGB, (int) (1400 * scale), (int) (450 * scale), true);
    {
        // The inner block destroys g before the sheet is read, so that pending drawing has reached
        // the image.
        juce::Graphics g (sheet);
        g.addTransform (juce::AffineTransform::scale (scale));
        for (int band = 0; band < 3; ++band)
        {
            theme::skin = skinsShown[band];
            drawBand (g, 150.0f * (float) band);
        }
    }

    // The skins recolour the plates and the background, nothing else.
    const auto plateAt = [&] (int band) { return sheet.getPixelAt ((int) (200 * scale), (int) ((150 * band + 130) * scale)); };
    EXPECT_NE (plateAt (0), plateAt (1));
    EXPECT_NE (plateAt (1), plateAt (2));
    EXPECT_GT (plateAt (1).getSaturation(), plateAt (0).getSaturation());

    const auto file = juce::File (MARLOCK_TEST_BINARY_DIR).getChildFile ("look-contact-sheet.png");
    // FileOutputStream appends to an existing file, so an old picture would stay in front of the
    // new one.
    file.deleteFile();
    {
        // The stream closes at the end of this block, so its buffer is written out before the file
        // is loaded again.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    }
    const auto reloaded = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (reloaded.isValid());
    EXPECT_EQ (reloaded.getWidth(), 2800);
    EXPECT_EQ (reloaded.getHeight(), 900);
}
