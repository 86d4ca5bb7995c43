#include "core/Chords.h"
#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "look/ChordGrid.h"
#include "look/Nameplate.h"
#include "look/Segmented.h"
#include "look/Theme.h"
#include "support/ChordRows.h"
#include "support/ControlProbe.h"
#include "support/DataFolderFixture.h"
#include "support/MainPanelProbe.h"
#include "support/Paint.h"
#include "support/RepaintedWindow.h"
#include "support/SyntheticMouse.h"
#include "window/MainPanel.h"
#include "window/PixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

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

namespace
{
using testing_support::RepaintedWindow;

int chordNamed (const juce::String& name)
{
    const auto& chords = mlx::chordTypes();
    for (size_t i = 0; i < chords.size(); ++i)
        if (name == chords[i].shortName)
            return (int) i;
    return -1;
}

template <typename Child>
Child& childOf (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* found = dynamic_cast<Child*> (c))
            return *found;
    throw std::runtime_error ("no such child");
}

// The middle of a chord's key in the grid: a row per family, keys after the 62-unit label
// column, as wide as the widest row allows, 4 units apart.
juce::Point<float> chordKeyIn (const juce::Component& grid, int chord)
{
    const auto& chords = mlx::chordTypes();
    int counts[6] {};
    for (const auto& c : chords)
        ++counts[(int) c.family];
    const auto widest = *std::max_element (std::begin (counts), std::end (counts));
    const auto rowHeight = ((float) grid.getHeight() - 20.0f) / 6.0f;
    const auto cellWidth = ((float) grid.getWidth() - 62.0f - 4.0f * (float) (widest - 1)) / (float) widest;
    const auto family = (int) chords[(size_t) chord].family;
    int column = 0;
    for (int i = 0; i < chord; ++i)
        column += (int) chords[(size_t) i].family == family ? 1 : 0;
    return { 62.0f + (float) column * (cellWidth + 4.0f) + cellWidth / 2.0f, (float) family * (rowHeight + 4.0f) + rowHeight / 2.0f };
}

void clickMiddle (juce::Component& c)
{
    testing_support::click (c, c.getLocalBounds().toFloat().getCentre());
}

const juce::Rectangle<float> chordPlate { 14, 68, 570, 322 }, soundPlate { 1010, 68, 376, 322 },
    presetBar { 466, 11, 624, 40 };

// Where the artwork answers the chord and the source, in canvas units: the SOUND plate's
// description and the LED of each plate.
std::vector<juce::Rectangle<float>> artworkAnswers()
{
    std::vector<juce::Rectangle<float>> areas { { 1024, 312, 270, 60 } };
    for (const auto& plate : { chordPlate, juce::Rectangle<float> (594, 68, 406, 322), soundPlate,
                               juce::Rectangle<float> (14, 672, 676, 218), juce::Rectangle<float> (700, 672, 686, 218) })
        areas.push_back ({ plate.getX() + 21.0f, plate.getY() + 11.5f, 10.0f, 10.0f });
    return areas;
}

// The largest difference of one channel between two pictures of the window over `area`.
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<float> area, float scale)
{
    const auto pixels = (area * scale).getSmallestIntegerContainer().getIntersection (a.getBounds());
    int largest = 0;
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = juce::jmax (largest, juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                                       std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha())));
        }
    return largest;
}

// The first frame of a window opened afresh on the parameters `p` holds now.
juce::Image freshWindowLike (MarlockProcessor& p, float scale)
{
    MarlockProcessor fresh;
    fresh.apvts.state.setProperty ("uiScale", scale, nullptr);
    for (int i = 0; i < mlx::numParams; ++i)
        fresh.setParam (i, p.rawParams[(size_t) i]->load());
    RepaintedWindow window (fresh);
    window.frame();
    return window.shown().createCopy();
}

struct Click
{
    const char* name;
    std::function<void (MainPanel&)> apply;
    std::function<bool (MarlockProcessor&)> done;
    std::vector<juce::Rectangle<float>> redrawnWithin; // empty: anywhere
};

// The window open on Golden Ripple (m(add9), KEYS) at `scale`, then one click: ANALOG in
// SOUND, maj9 in the chord grid, or ">" to Light Ripple (deep m9, ANALOG). The click
// repaints its control at once; the window may paint that before the panel's 8 Hz timer
// sees the change, or after. Either way the description and the plate LEDs end as a
// window opened afresh on the same parameters shows them, and a change of source or
// family redraws only its plate (and the preset bar's " *").
void expectTheWindowFollowsClicks (float scale)
{
    SkinStateGuard skinGuard;
    const auto maj9 = chordNamed ("maj9");
    ASSERT_GE (maj9, 0);
    const Click clicks[] = {
        { "ANALOG in SOUND",
          [] (MainPanel& panel) { clickMiddle (ControlProbe::key (dynamic_cast<Segmented&> (*panel.controlFor (mlx::pSource)), 0)); },
          [] (MarlockProcessor& p) { return juce::roundToInt (p.rawParams[mlx::pSource]->load()) == 0; },
          { soundPlate, presetBar } },
        { "maj9 in the chord grid",
          [maj9] (MainPanel& panel) {
              auto& grid = childOf<ChordGrid> (panel);
              testing_support::click (grid, chordKeyIn (grid, maj9));
          },
          [maj9] (MarlockProcessor& p) { return juce::roundToInt (p.rawParams[mlx::pChord]->load()) == maj9; },
          { chordPlate.expanded (8.0f), presetBar } },
        { "> to Light Ripple", [] (MainPanel& panel) { clickMiddle (MainPanelProbe::nextButton (panel)); },
          [] (MarlockProcessor& p) { return p.presetName == "Light Ripple"; }, {} },
    };

    for (const auto& click : clicks)
    {
        juce::Image fresh; // the same for both orders
        for (const bool paintedFirst : { true, false })
        {
            SCOPED_TRACE (juce::String (click.name) + " at " + juce::String (scale)
                          + (paintedFirst ? ", painted before the timer ticks" : ", the timer ticks first"));
            MarlockProcessor processor;
            ASSERT_EQ (processor.presetName, "Golden Ripple");
            ASSERT_EQ (juce::roundToInt (processor.rawParams[mlx::pChord]->load()), chordNamed ("m(add9)"));
            ASSERT_EQ (juce::roundToInt (processor.rawParams[mlx::pSource]->load()), 3); // KEYS
            processor.apvts.state.setProperty ("uiScale", scale, nullptr);
            RepaintedWindow window (processor);
            auto& panel = window.editor->mainPanel();
            // The window has been open a while: its timer has seen the preset, and its
            // buffer holds the whole panel.
            window.frame();
            MainPanelProbe::tick (panel);
            panel.repaint();
            window.frame();
            const auto before = window.shown().createCopy();
            auto& buffer = dynamic_cast<PixelBuffer&> (*panel.getCachedComponentImage());
            buffer.takeRedrawnArea();

            click.apply (panel);
            ASSERT_TRUE (click.done (processor));
            if (paintedFirst)
                window.frame();
            MainPanelProbe::tick (panel);
            window.frame();
            // Seconds later, nothing else having changed.
            for (int tick = 0; tick < 4; ++tick)
            {
                MainPanelProbe::tick (panel);
                window.frame();
            }

            if (fresh.isNull())
                fresh = freshWindowLike (processor, scale);
            int changed = 0;
            for (const auto& area : artworkAnswers())
            {
                EXPECT_LE (largestDifference (window.shown(), fresh, area, scale), 2) << "at " << area.toString();
                changed += largestDifference (before, fresh, area, scale) > 2 ? 1 : 0;
            }
            EXPECT_GT (changed, 0) << "the click changed nothing the artwork shows";

            if (! click.redrawnWithin.empty())
            {
                juce::RectangleList<int> limit;
                for (const auto& r : click.redrawnWithin)
                    limit.add ((r * scale).getSmallestIntegerContainer().expanded (1));
                for (const auto& r : buffer.takeRedrawnArea())
                    EXPECT_TRUE (limit.containsRectangle (r)) << r.toString() << " drawn again outside the plate";
            }
        }
    }
}
} // namespace

TEST_F (PanelArtwork, TheWindowFollowsAClickedSourceChordOrPresetAtScale0_8)
{
    expectTheWindowFollowsClicks (0.8f);
}

TEST_F (PanelArtwork, TheWindowFollowsAClickedSourceChordOrPresetAtScale1_6)
{
    expectTheWindowFollowsClicks (1.6f);
}
