#include "core/Chords.h"
#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "look/Nameplate.h"
#include "look/Theme.h"
#include "support/DataFolderFixture.h"
#include "support/Paint.h"
#include "window/MainPanel.h"

#include <gtest/gtest.h>
#include "support/ChordRows.h"

using testing_support::paint;
using testing_support::SkinStateGuard;

namespace
{
using testing_support::firstChordOf;
using PanelArtwork = DataFolderTest;

struct Panel
{
    MarlockProcessor processor;
    MainPanel panel { processor };

    Panel() { panel.setBounds (0, 0, 1400, 900); }

    juce::Image paintAt (float scale)
    {
        return paint (juce::roundToInt (1400 * scale), juce::roundToInt (900 * scale),
                      [&] (juce::Graphics& g) { panel.paint (g); }, scale);
    }

    const void* cacheIdentity() const
    {
        const auto& image = panel.cachedArtwork();
        return image.isValid() ? image.getPixelData() : nullptr;
    }
};

bool regionsEqual (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The LED of the CHORD plate, in the cache's own pixels.
juce::Colour chordLed (const juce::Image& artwork) { return artwork.getPixelAt (40, 84); }
} // namespace

TEST_F (PanelArtwork, CacheFollowsFamilySourceScaleAndLayout)
{
    SkinStateGuard skinGuard;
    Panel p;
    const auto minor = firstChordOf (mlx::Family::Minor), otherMinor = firstChordOf (mlx::Family::Minor, 1);
    const auto major = firstChordOf (mlx::Family::Major);
    ASSERT_GE (otherMinor, 0);
    ASSERT_GE (major, 0);

    p.processor.setParam (mlx::pChord, (float) minor);
    p.processor.setParam (mlx::pSource, 0.0f);
    p.paintAt (1.0f);
    const auto* first = p.cacheIdentity();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (p.panel.cachedArtwork().getWidth(), 1400);
    const auto minorLed = chordLed (p.panel.cachedArtwork());
    EXPECT_GT (minorLed.getBlue(), minorLed.getRed()); // blue for minor

    // Same family: the cache stays; the UI at 0.5 still uses the 1400 x 900 cache.
    p.processor.setParam (mlx::pChord, (float) otherMinor);
    p.paintAt (1.0f);
    p.paintAt (0.5f);
    EXPECT_EQ (p.cacheIdentity(), first);

    // Another family: rebuilt, with the CHORD plate's LED in the family colour.
    p.processor.setParam (mlx::pChord, (float) major);
    p.paintAt (1.0f);
    EXPECT_NE (p.cacheIdentity(), first);
    const auto majorLed = chordLed (p.panel.cachedArtwork());
    EXPECT_GT (majorLed.getRed(), majorLed.getBlue()); // yellow for major
    EXPECT_GT (majorLed.getGreen(), majorLed.getBlue());

    // Another source: rebuilt.
    const auto* beforeSource = p.cacheIdentity();
    p.processor.setParam (mlx::pSource, 5.0f);
    p.paintAt (1.0f);
    EXPECT_NE (p.cacheIdentity(), beforeSource);

    // A denser display: drawn again at its own pixel scale.
    p.paintAt (1.6f);
    EXPECT_EQ (p.panel.cachedArtwork().getWidth(), 2240);
    EXPECT_EQ (p.panel.cachedArtwork().getHeight(), 1440);

    // Any layout drops the cache.
    p.panel.resized();
    EXPECT_FALSE (p.panel.cachedArtwork().isValid());
    p.paintAt (1.0f);
    EXPECT_EQ (p.panel.cachedArtwork().getWidth(), 1400);
}

TEST_F (PanelArtwork, SourceTextBackgroundAndSkin)
{
    SkinStateGuard skinGuard;
    theme::skin = 0;
    const juce::Rectangle<int> sourceText (1024, 312, 270, 60);
    Panel p;
    p.processor.setParam (mlx::pSource, 0.0f);
    const auto analog = p.paintAt (1.0f);
    p.processor.setParam (mlx::pSource, 5.0f);
    const auto vox = p.paintAt (1.0f);
    EXPECT_FALSE (regionsEqual (analog, vox, sourceText));
    EXPECT_TRUE (regionsEqual (analog, vox, { 0, 0, 1000, 900 })); // only the SOUND plate's text changed

    // The open canvas between the plates: dark and grey under GRAPHITE, blue under MIDNIGHT.
    const auto grey = analog.getPixelAt (700, 520);
    EXPECT_LT (std::abs (grey.getRed() - grey.getBlue()), 4);
    EXPECT_LT (grey.getBrightness(), 0.12f);
    theme::skin = 1;
    p.panel.resized(); // a skin change drops the cache
    const auto midnight = p.paintAt (1.0f).getPixelAt (700, 520);
    EXPECT_GT (midnight.getBlue(), midnight.getRed() + 4);
}

TEST (Nameplate, LogoSquareAndLinesStayInTheirPlaces)
{
    const juce::Rectangle<float> area (20.0f, 9.0f, 420.0f, 44.0f);
    const auto withLogo = paint (460, 62, [&] (juce::Graphics& g) { theme::drawNameplate (g, area); });
    const auto noLogo = paint (460, 62, [&] (juce::Graphics& g) { theme::drawNameplate (g, area, {}); });

    // Without a logo only its square (45.085, 17.825, 26.35, 26.35) differs.
    const juce::Rectangle<int> logoSquare (45, 17, 28, 28);
    EXPECT_FALSE (regionsEqual (withLogo, noLogo, logoSquare));
    EXPECT_TRUE (regionsEqual (withLogo, noLogo, { 74, 0, 386, 62 }));
    EXPECT_TRUE (regionsEqual (withLogo, noLogo, { 0, 0, 44, 62 }));

    // The cyan line sits right of the metal name and ends by x 423.
    int firstCyan = 1000, lastCyan = -1;
    for (int y = 20; y < 30; ++y)
        for (int x = 0; x < 460; ++x)
            if (const auto c = withLogo.getPixelAt (x, y); c.getGreen() > 120 && c.getBlue() > 110 && c.getRed() < 110)
            {
                firstCyan = std::min (firstCyan, x);
                lastCyan = std::max (lastCyan, x);
            }
    EXPECT_GT (firstCyan, 200);
    EXPECT_LE (lastCyan, 423);
    EXPECT_GT (lastCyan, firstCyan + 40);

    // Metal letters: bright pixels in the name's band.
    int bright = 0;
    for (int y = 23; y < 40; ++y)
        for (int x = 82; x < 200; ++x)
            bright += withLogo.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (bright, 200);
}

// A family or a source redraws only a part of the cache: the part must come out as a
// whole new drawing of the artwork would, at every pixel scale.
TEST_F (PanelArtwork, APartDrawnAgainMatchesTheWholeDrawnAfresh)
{
    SkinStateGuard skinGuard;
    const auto minor = firstChordOf (mlx::Family::Minor), major = firstChordOf (mlx::Family::Major);
    const std::pair<float, float> steps[] = { { (float) major, 0.0f }, { (float) minor, 0.0f }, { (float) minor, 5.0f },
                                              { (float) major, 2.0f }, { (float) major, 4.0f } };
    for (const auto scale : { 1.0f, 1.6f })
    {
        Panel changing;
        changing.paintAt (scale);
        for (const auto& [chord, source] : steps)
        {
            SCOPED_TRACE ("chord " + juce::String (chord) + ", source " + juce::String (source) + " at " + juce::String (scale));
            changing.processor.setParam (mlx::pChord, chord);
            changing.processor.setParam (mlx::pSource, source);
            changing.paintAt (scale);

            Panel fresh;
            fresh.processor.setParam (mlx::pChord, chord);
            fresh.processor.setParam (mlx::pSource, source);
            fresh.paintAt (scale);
            const auto& a = changing.panel.cachedArtwork();
            EXPECT_TRUE (regionsEqual (a, fresh.panel.cachedArtwork(), a.getBounds()));
        }
    }
}

// Below one pixel per unit the panel shows its cache reduced: what it draws is what the
// cache drawn stretched to the panel gives, also after the cache changed, within the
// rounding of the renderer's resampling.
TEST_F (PanelArtwork, ReducedItShowsTheCacheStretchedToThePanel)
{
    SkinStateGuard skinGuard;
    Panel p;
    for (const auto scale : { 0.8f, 0.5f, 0.75f })
        for (const auto chord : { firstChordOf (mlx::Family::Minor), firstChordOf (mlx::Family::Major) })
        {
            SCOPED_TRACE ("scale " + juce::String (scale) + ", chord " + juce::String (chord));
            p.processor.setParam (mlx::pChord, (float) chord);
            const auto shown = p.paintAt (scale);
            const auto stretched = paint (shown.getWidth(), shown.getHeight(), [&] (juce::Graphics& g) {
                g.drawImage (p.panel.cachedArtwork(), p.panel.getLocalBounds().toFloat());
            }, scale);
            int largest = 0;
            for (int y = 0; y < shown.getHeight(); ++y)
                for (int x = 0; x < shown.getWidth(); ++x)
                {
                    const auto a = shown.getPixelAt (x, y), b = stretched.getPixelAt (x, y);
                    largest = juce::jmax (largest, juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                                               std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha())));
                }
            EXPECT_LE (largest, 2);
        }
}
