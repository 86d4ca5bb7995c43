#include <gtest/gtest.h>

#include "look/Draw.h"
#include "look/Theme.h"
#include "support/Paint.h"

using testing_support::luma;
using testing_support::paint;

namespace
{
// The framework's 48-bit generator, written out from its definition.
struct Lcg
{
    juce::uint64 seed;
    juce::uint32 next()
    {
        seed = (seed * 0x5DEECE66DULL + 11) & ((1ULL << 48) - 1);
        return (juce::uint32) (seed >> 16);
    }
    float nextFloat() { return juce::jmin ((float) next() / 4294967296.0f, 0.99999994f); }
    int nextInt (int n) { return (int) (((juce::uint64) next() * (juce::uint64) n) >> 32); }
};

int alphaOf (float a) { return juce::roundToInt (a * 255.0f); }
} // namespace

TEST (LookDraw, GrainTextureFollowsItsSeed)
{
    const auto& grain = theme::grainTexture();
    ASSERT_EQ (grain.getWidth(), 256);
    ASSERT_EQ (grain.getHeight(), 256);
    EXPECT_EQ (&grain, &theme::grainTexture());

    Lcg lcg { 4242 };
    int maxBlack = 0, maxWhite = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const auto u = lcg.nextFloat();
            const auto expectedAlpha = u < 0.5f ? alphaOf ((0.5f - u) * 0.2f) : alphaOf ((u - 0.5f) * 0.09f);
            const auto p = grain.getPixelAt (x, y);
            ASSERT_EQ (p.getAlpha(), expectedAlpha) << x << "," << y;
            if (expectedAlpha > 0)
            {
                ASSERT_EQ (p.getRed(), u < 0.5f ? 0 : 255) << x << "," << y;
            }
            (u < 0.5f ? maxBlack : maxWhite) = juce::jmax (u < 0.5f ? maxBlack : maxWhite, (int) p.getAlpha());
        }
    EXPECT_LE (maxBlack, 0x1a);
    EXPECT_LE (maxWhite, 0x0b);
    EXPECT_GT (maxBlack, 0x10);
}

TEST (LookDraw, BrushedTextureFollowsItsSeed)
{
    const auto& brushed = theme::brushedTexture();
    ASSERT_EQ (brushed.getWidth(), 512);
    ASSERT_EQ (brushed.getHeight(), 256);

    Lcg lcg { 5115 };
    int maxAlpha = 0, mismatches = 0;
    for (int y = 0; y < 256; ++y)
    {
        const double amplitude = lcg.nextFloat() * 2.0 - 1.0;
        const double frequency = (lcg.nextInt (3) + 1) * juce::MathConstants<double>::twoPi;
        const double phase = lcg.nextFloat() * juce::MathConstants<double>::twoPi;
        for (int x = 0; x < 512; ++x)
        {
            const auto l = (0.35 * std::sin (x * frequency / 512.0 + phase) + 0.65) * amplitude + (lcg.nextFloat() - 0.5) * 0.25;
            const auto expected = juce::roundToInt (juce::jmin (std::abs (l) * 0.16, 0.2) * 255.0);
            const auto p = brushed.getPixelAt (x, y);
            maxAlpha = juce::jmax (maxAlpha, (int) p.getAlpha());
            // Single against double precision may round a rare pixel the other way.
            if (std::abs ((int) p.getAlpha() - expected) > 1 || (expected > 1 && p.getRed() != (l > 0 ? 255 : 0)))
                ++mismatches;
        }
    }
    EXPECT_EQ (mismatches, 0);
    EXPECT_LE (maxAlpha, 0x33);
    EXPECT_GT (maxAlpha, 0x20);
}

TEST (LookDraw, KnurlTickCount)
{
    const std::pair<float, int> table[] = { { 4.0f, 24 },    { 10.0f, 24 }, { 10.41f, 24 }, { 10.42f, 25 },
                                            { 20.0f, 48 },   { 26.6f, 63 }, { 26.67f, 64 }, { 80.0f, 64 } };
    for (auto [radius, ticks] : table)
        EXPECT_EQ (theme::knurlTicks (radius), ticks) << radius;

    // In the painting: every tick of the upper half is brighter than the gaps either side of it.
    for (auto [R, n] : { std::pair<float, int> { 12.0f, 28 }, { 15.0f, 36 }, { 30.0f, 64 } })
    {
        const auto side = 2.0f * R + 13.0f; // body radius R = (side - 13) / 2
        const float scale = 4.0f;
        const auto image = paint ((int) (side * scale) + 1, (int) (side * scale) + 1, [&] (juce::Graphics& g) {
            theme::drawKnob (g, { 0, 0, side, side }, 0.0f, -2.4f, 2.4f, theme::yellow, false, false);
        }, scale);

        const auto level = [&] (float u) {
            const auto p = juce::Point<float> (side / 2, side / 2) + juce::Point<float> (std::cos (u), std::sin (u)) * (0.91f * R);
            return luma (image.getPixelAt ((int) (p.x * scale), (int) (p.y * scale)));
        };
        const auto pi = juce::MathConstants<float>::pi;
        for (int i = n / 2 + 1; i < n; ++i) // angles in (pi, 2 pi): the upper half, y pointing down
        {
            const auto u = 2 * pi * (float) i / (float) n;
            const auto gaps = (level (u - pi / (float) n) + level (u + pi / (float) n)) / 2;
            EXPECT_GT (level (u), gaps + 6) << "R " << R << " tick " << i;
        }
    }
}

TEST (LookDraw, ValueArcOnlyAwayFromItsOrigin)
{
    const float side = 60.0f, start = -2.4f, end = 2.4f;
    const auto track = (side - 11.0f) / 2.0f + 4.0f;
    const auto redOnTrack = [&] (float angle, bool bipolar, float at) {
        const auto image = paint ((int) side, (int) side, [&] (juce::Graphics& g) {
            theme::drawKnob (g, { 0, 0, side, side }, angle, start, end, juce::Colour (0xffff0000), bipolar, false);
        });
        // Knob angles run clockwise from 12 o'clock.
        const auto p = juce::Point<float> (side / 2 + track * std::sin (at), side / 2 - track * std::cos (at));
        const auto c = image.getPixelAt ((int) p.x, (int) p.y);
        return c.getRed() > 150 && c.getGreen() < 80;
    };

    EXPECT_FALSE (redOnTrack (start, false, -1.5f));   // unipolar at its start
    EXPECT_TRUE (redOnTrack (end, false, -1.5f));
    EXPECT_TRUE (redOnTrack (0.0f, false, -1.5f));
    EXPECT_FALSE (redOnTrack (0.0f, false, 1.5f));      // beyond the value
    EXPECT_FALSE (redOnTrack (0.0f, true, -0.3f));      // bipolar at its centre
    EXPECT_FALSE (redOnTrack (0.009f, true, 0.3f));     // within 0.01 rad of it
    EXPECT_TRUE (redOnTrack (1.5f, true, 0.8f));        // the arc runs from the centre...
    EXPECT_FALSE (redOnTrack (1.5f, true, -0.8f));      // ...not from the start
    EXPECT_TRUE (redOnTrack (-1.5f, true, -0.8f));
}

TEST (LookDraw, KeySinksWhenPressedAndDimsWhenDisabled)
{
    const juce::Rectangle<float> area (10, 10, 60, 20); // bottom at 30
    const auto key = [&] (bool pressed, bool lit, bool enabled) {
        return paint (80, 40, [&] (juce::Graphics& g) { theme::drawKey (g, area, 4.0f, theme::key, pressed, lit, enabled); });
    };
    const auto up = key (false, false, true), down = key (true, false, true);
    const auto lastInkedRow = [] (const juce::Image& img) {
        for (int y = img.getHeight(); --y >= 0;)
            if (img.getPixelAt (40, y).getAlpha() > 0)
                return y;
        return -1;
    };
    // The face sinks by one pixel...
    for (int y = 14; y < 27; ++y)
        for (auto channel : { &juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue })
            EXPECT_NEAR ((down.getPixelAt (40, y + 1).*channel)(), (up.getPixelAt (40, y).*channel)(), 1) << y;
    // ...and the side below it shrinks from 2.4 to 0.8 (it ends at 30 + depth + 0.5).
    EXPECT_EQ (lastInkedRow (up), 32);
    EXPECT_EQ (lastInkedRow (down), 31);

    // Row 31 of an unpressed key is side alone.
    EXPECT_NEAR (up.getPixelAt (40, 31).getAlpha(), 0xb2, 1);
    EXPECT_NEAR (key (false, false, false).getPixelAt (40, 31).getAlpha(), 0x4c, 1);

    // A lit key that is not pressed has the brightest top highlight (row 11).
    const auto highlight = [] (const juce::Image& img, int row) { return luma (img.getPixelAt (40, row)) - luma (img.getPixelAt (40, row + 2)); };
    const auto litUp = key (false, true, true), litDown = key (true, true, true);
    EXPECT_GT (highlight (litUp, 11), highlight (up, 11) + 100);
    EXPECT_GT (highlight (litUp, 11), highlight (litDown, 12) + 100);
}

TEST (LookDraw, LedOffKeepsADarkTraceOfItsColour)
{
    for (auto colour : { theme::blue, theme::red, theme::green })
    {
        const auto off = paint (40, 40, [&] (juce::Graphics& g) { theme::drawLed (g, { 20, 20 }, 10.0f, colour, false); });
        const auto on = paint (40, 40, [&] (juce::Graphics& g) { theme::drawLed (g, { 20, 20 }, 10.0f, colour, true); });
        const auto lens = off.getPixelAt (23, 22);
        EXPECT_GT (luma (lens), 60);
        EXPECT_LT (lens.getBrightness(), 0.4f);
        EXPECT_LT (lens.getSaturation(), 0.35f);
        EXPECT_NEAR (lens.getHue(), colour.getHue(), 0.05f);
        EXPECT_GT (luma (on.getPixelAt (23, 22)), 2 * luma (lens));
        // Only a lit LED glows beyond its bezel (radius 11).
        EXPECT_EQ (off.getPixelAt (20, 5).getAlpha(), 0);
        EXPECT_GT (on.getPixelAt (20, 5).getAlpha(), 0x20);
    }
}

TEST (LookDraw, LogoBarsTakeTheColourAndBrightPartsStay)
{
    const auto logo = theme::logoWithBars (juce::Colour (0xffeeeff1));
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getPixelAt (77, 100).getARGB(), 0xffeeeff1u); // middle bar
    EXPECT_EQ (logo.getPixelAt (80, 20).getARGB(), 0xfff5a623u);  // the dot
    EXPECT_EQ (logo.getPixelAt (80, 138).getARGB(), 0xff3fd0c9u); // the baseline
    EXPECT_EQ (logo.getPixelAt (2, 2).getAlpha(), 0);

    // The cached logo is never changed: a second colour still finds grey bars. Colour's alpha is ignored.
    EXPECT_EQ (theme::logoWithBars (juce::Colour (0x40ff0000)).getPixelAt (77, 100).getARGB(), 0xffff0000u);

    // The rule, pixel by pixel.
    const std::pair<juce::uint32, juce::uint32> table[] = {
        { 0xff000000, 0xff123456 }, // black
        { 0xff595959, 0xff123456 }, // brightness 0.349
        { 0xff5a5a5a, 0xff5a5a5a }, // 0.353: too bright
        { 0xff302c2a, 0xff123456 }, // saturation 0.125: grey enough
        { 0xff500000, 0xff500000 }, // dark but saturated
        { 0xfff5a623, 0xfff5a623 },
        { 0x80202020, 0x80123456 }, // keeps its own alpha
        { 0x00000000, 0x00000000 },
    };
    juce::Image source (juce::Image::ARGB, 8, 1, true);
    for (int i = 0; i < 8; ++i)
        source.setPixelAt (i, 0, juce::Colour (table[i].first));
    const auto recoloured = theme::recolourBars (source, juce::Colour (0xff123456));
    for (int i = 0; i < 8; ++i)
    {
        const auto p = recoloured.getPixelAt (i, 0);
        EXPECT_EQ (p.getAlpha(), juce::Colour (table[i].second).getAlpha()) << i;
        if (p.getAlpha() == 255)
        {
            EXPECT_EQ (p.getARGB(), table[i].second) << i;
        }
        else if (p.getAlpha() > 0)
        {
            EXPECT_NEAR (p.getBlue(), juce::Colour (table[i].second).getBlue(), 2) << i;
        }
    }

    // A logo that cannot be loaded gives an empty image.
    EXPECT_FALSE (theme::recolourBars (juce::Image(), juce::Colours::white).isValid());
}

TEST (LookDraw, LettersAreCapHeightTallAndAdvanceThePen)
{
    // Capitals C tall: the top of "H" lies at baseline - C (22.5 -> row 90 at scale 4).
    float end = 0.0f;
    const auto image = paint (400, 200, [&] (juce::Graphics& g) { end = theme::drawLetters (g, "H", 10.0f, 39.5f, 17.0f, 2.21f); }, 4.0f);
    int top = -1;
    for (int y = 0; y < image.getHeight() && top < 0; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                top = y;
                break;
            }
    EXPECT_NEAR (top, 90, 1);
    EXPECT_GT (end, 20.0f);
    EXPECT_LT (end, 30.0f);

    juce::Image scratch (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (scratch);
    EXPECT_FLOAT_EQ (theme::drawLetters (g, "", 81.435f, 39.5f, 17.0f, 2.21f), 81.435f);
    // A space advances 0.42 C and takes no gap; the letter after it none either.
    const auto oneWord = theme::drawLetters (g, "MARLOCK", 0.0f, 39.5f, 17.0f, 2.21f);
    const auto twoWords = theme::drawLetters (g, "MAR LOCK", 0.0f, 39.5f, 17.0f, 2.21f);
    EXPECT_NEAR (twoWords - oneWord, 7.14f - 2.21f, 0.01f);
}

TEST (LookDraw, LettersSurviveAFontWithoutCapHeight)
{
    // Glyphs with empty outlines: the cap height measures 0.
    auto blank = juce::Typeface::Ptr (new juce::CustomTypeface());
    for (auto c : { 'A', 'B', 'C', 'H' })
        static_cast<juce::CustomTypeface&> (*blank).addGlyph (c, juce::Path(), 0.6f);

    juce::Image scratch (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (scratch);
    const auto pen = theme::drawLetters (g, "AB C", 10.0f, 39.5f, 17.0f, 2.0f, juce::Font (blank));
    EXPECT_TRUE (std::isfinite (pen));
    EXPECT_NEAR (pen, 10.0f + 2.0f + 0.42f * 17.0f, 1e-4f);
}
