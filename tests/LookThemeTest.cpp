/*
 * Checks how the look picks and applies a skin: tinting of colours, the skin name table, choice of
 * a skin at start-up and later, and the embedded font. The current skin, the chosen flag and the
 * version counter are globals of the process, so a test that writes them creates a SkinStateGuard
 * first, and versions are compared with a value read just before rather than with fixed numbers.
 */
#include <gtest/gtest.h>

#include "core/JuceCompat.h"
#include "look/Theme.h"
#include "support/Paint.h"

using testing_support::SkinStateGuard;

TEST (LookTheme, GraphiteReturnsItsArgumentBitForBit)
{
    SkinStateGuard guard;
    theme::skin = 0;
    // Comparing raw ARGB values catches any round trip through hue and brightness, which could
    // shift a channel by one, and any loss of alpha in the see-through samples.
    for (juce::uint32 argb : { 0xff15171bu, 0x80123456u, 0x00000000u, 0xffffffffu, 0x3fd0c9a0u })
        EXPECT_EQ (theme::tinted (juce::Colour (argb)).getARGB(), argb);
}

TEST (LookTheme, OtherSkinsKeepOnlyTheBrightness)
{
    SkinStateGuard guard;
    theme::skin = 1; // MIDNIGHT
    const auto c = theme::tinted (theme::menuBackground);
    EXPECT_EQ (c.getAlpha(), 255);
    // The base has brightness 27/255 and the gain is 1.3, so about 35/255 is expected, give or
    // take one 8-bit step.
    EXPECT_NEAR (c.getBrightness(), 27.0f / 255.0f * 1.3f, 1.0f / 255.0f);
    // Hue and saturation get wider margins because the colour is so dark: with a top channel near
    // 35, one step in another channel moves the saturation by about 1/35, or 0.03.
    EXPECT_NEAR (c.getHue(), 0.615f, 0.02f);
    EXPECT_NEAR (c.getSaturation(), 0.62f, 0.03f);

    // Equal brightness, different hue and alpha: the same result.
    EXPECT_EQ (theme::tinted (juce::Colour (0xff402010)).getARGB(), theme::tinted (juce::Colour (0x80104020)).getARGB());

    theme::skin = 5; // GOLD, gain 1.75: a light base is capped at full brightness
    // 0xee is 238, and 238/255 times 1.75 is about 1.63, well past the cap.
    EXPECT_FLOAT_EQ (theme::tinted (juce::Colour (0xffeeeeee)).getBrightness(), 1.0f);
    EXPECT_EQ (theme::tinted (juce::Colour (0xffeeeeee)).getARGB(), theme::tinted (juce::Colour (0xffffffff)).getARGB());
}

TEST (LookTheme, SkinNamesAndFamilyColours)
{
    const auto& names = theme::skinNames();
    ASSERT_EQ (names.size(), 11);
    EXPECT_EQ (names[0], "GRAPHITE");
    EXPECT_EQ (names[3], "DUB GREEN");
    EXPECT_EQ (names[10], "STEEL");
    EXPECT_EQ (&names, &theme::skinNames());

    // Families 6 and -1 lie outside the six real ones and must fall back to opaque white.
    const std::pair<int, juce::uint32> families[] = { { 0, 0xff5b9cf0 }, { 1, 0xfff5d418 }, { 2, 0xfff0883e },
                                                      { 3, 0xff5bd49b }, { 4, 0xff3fd0c9 }, { 5, 0xffd46bdb },
                                                      { 6, 0xffffffff }, { -1, 0xffffffff } };
    for (auto [family, argb] : families)
        EXPECT_EQ (theme::familyColour ((mlx::Family) family).getARGB(), argb) << family;
}

TEST (LookTheme, StartupSkinIsReadOnceAndMatchedLoosely)
{
    // Case and outer white space, the tab included, are ignored, but the whole name must match:
    // "ROSE GOLD" is made of two skin names and still gives 0.
    const std::pair<const char*, int> cases[] = { { " rose ", 8 }, { "rOsE", 8 }, { "dub green", 3 }, { "STEEL\t", 10 },
                                                  { "FOO", 0 },     { "", 0 },     { "GRAPHITE", 0 },   { "ROSE GOLD", 0 } };
    for (auto [stored, expected] : cases)
        EXPECT_EQ (theme::skinIndex (stored), expected) << stored;

    SkinStateGuard guard;
    theme::skin = 0;
    // The flag must be cleared by hand, since a start-up choice is ignored once a skin has been
    // chosen in this process.
    theme::chosen = false;
    const auto before = theme::version;
    theme::chooseStartupSkin (" rose ");
    EXPECT_TRUE (theme::chosen);
    EXPECT_EQ (theme::skin, 8);
    EXPECT_EQ (theme::version, before + 1);

    // A second panel of the process keeps the current skin.
    theme::chooseStartupSkin ("GOLD");
    EXPECT_EQ (theme::skin, 8);
    EXPECT_EQ (theme::version, before + 1);

    // "FOO" at start-up gives GRAPHITE; no change of skin means no new version.
    theme::skin = 0;
    theme::chosen = false;
    theme::chooseStartupSkin ("FOO");
    EXPECT_EQ (theme::skin, 0);
    EXPECT_EQ (theme::version, before + 1);
}

TEST (LookTheme, ChoosingTheCurrentSkinLeavesTheVersion)
{
    SkinStateGuard guard;
    theme::skin = 4;
    const auto before = theme::version;
    theme::chooseSkin (4);
    EXPECT_EQ (theme::version, before);
    EXPECT_TRUE (theme::chosen);

    theme::chooseSkin (99); // clamped to STEEL
    EXPECT_EQ (theme::skin, 10);
    EXPECT_EQ (theme::version, before + 1);
    theme::chooseSkin (-3);
    EXPECT_EQ (theme::skin, 0);
    EXPECT_EQ (theme::version, before + 2);
}

TEST (LookTheme, FontHasEveryGlyphTheWindowDraws)
{
    const auto f = theme::font (20.0f);
    EXPECT_FLOAT_EQ (f.getHeight(), 20.0f);
    ASSERT_NE (f.getTypefacePtr(), nullptr);
    EXPECT_EQ (f.getTypefacePtr(), theme::font (9.0f).getTypefacePtr()); // one typeface for the process
    EXPECT_EQ (f.getTypefacePtr()->getName(), "DejaVu Sans");

    // The symbols live far into the font file: a typeface made from a truncated
    // resource would lack them (glyph 0 is the "missing" box).
    for (auto text : { juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85")), // star
                       juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x86")), // white star
                       juce::String (juce::CharPointer_UTF8 ("\xe2\x9a\x99")), // gear
                       juce::String ("MARLOCK 0123456789 #b*-+%") })
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        f.getGlyphPositions (text, glyphs, offsets);
        ASSERT_EQ (glyphs.size(), text.length());
        for (int i = 0; i < glyphs.size(); ++i)
        {
            // A space has a glyph but no outline, so the checks below would fail on it.
            if (text[i] == ' ')
                continue;
            EXPECT_GT (glyphs[i], 0) << text;
            // A fresh path for each glyph keeps an earlier outline from hiding an empty one.
            juce::Path outline;
            f.getTypefacePtr()->getOutlineForGlyph (glyphs[i], outline);
            EXPECT_FALSE (outline.isEmpty()) << text;
        }
    }
}
