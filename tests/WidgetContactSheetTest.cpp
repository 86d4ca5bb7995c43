// Every widget in its states under three skins, on one sheet written into the build
// folder, so a person can look at the controls as a musician would see them.
#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "look/ChordDisplay.h"
#include "look/ChordGrid.h"
#include "look/Draw.h"
#include "look/Knob.h"
#include "look/Look.h"
#include "look/Meter.h"
#include "look/Segmented.h"
#include "look/Stepper.h"
#include "look/Switch.h"
#include "look/Theme.h"
#include "support/LookProbe.h"
#include "support/Paint.h"
#include "support/SyntheticMouse.h"

using testing_support::SkinStateGuard;

namespace
{
constexpr int bandWidth = 1400;
constexpr int bandHeight = 300;

// One band: a processor in a known state and one widget of each kind per state shown,
// on a tinted plate, drawn by the panel's look.
struct Band : juce::Component
{
    Band()
    {
        setLookAndFeel (&look);
        setSize (bandWidth, bandHeight);

        processor.setParam (mlx::indexOf ("cutoff"), 6000.0f);
        processor.setParam (mlx::indexOf ("env_amount"), -40.0f);
        processor.setParam (mlx::indexOf ("voicing"), 2.0f);
        processor.setParam (mlx::indexOf ("chorus"), 3.0f);
        processor.setParam (mlx::indexOf ("fat"), 1.0f);
        processor.setParam (mlx::indexOf ("seq_on"), 0.0f);
        processor.setParam (mlx::indexOf ("echo_time"), 6.0f);

        place<Knob> ({ 20, 40, 68, 78 }, processor, mlx::indexOf ("strum"), theme::yellow, "");
        place<Knob> ({ 92, 40, 68, 78 }, processor, mlx::indexOf ("cutoff"), theme::orange, "");
        place<Knob> ({ 164, 40, 68, 78 }, processor, mlx::indexOf ("volume"), theme::yellow, "");
        place<Knob> ({ 236, 40, 68, 78 }, processor, mlx::indexOf ("env_amount"), theme::orange, "");
        place<Segmented> ({ 20, 136, 330, 26 }, processor, mlx::indexOf ("voicing"), theme::yellow, false);
        place<Segmented> ({ 20, 176, 132, 26 }, processor, mlx::indexOf ("chorus"), theme::blue, false);
        place<Segmented> ({ 170, 176, 64, 66 }, processor, mlx::indexOf ("filter_type"), theme::orange, true);
        place<Stepper> ({ 320, 40, 70, 44 }, processor, mlx::indexOf ("octave"), theme::yellow, "", true);
        place<Stepper> ({ 400, 40, 66, 44 }, processor, mlx::indexOf ("echo_time"), theme::cyan, "", true);
        place<Stepper> ({ 476, 40, 96, 44 }, processor, mlx::indexOf ("move_rate"), theme::orange, "MOVE RATE", true);
        place<Stepper> ({ 320, 100, 78, 22 }, processor, mlx::indexOf ("seq_rate"), theme::yellow, "", false);
        place<Switch> ({ 250, 176, 148, 32 }, processor, mlx::indexOf ("fat"), "FAT", theme::orange);
        place<Switch> ({ 250, 216, 92, 22 }, processor, mlx::indexOf ("seq_on"), "SEQ ON", theme::yellow);
        silentMeter = &place<Meter> ({ 420, 140, 110, 13 }, processor);
        loudMeter = &place<Meter> ({ 420, 160, 110, 13 }, processor);
        grid = &place<ChordGrid> ({ 590, 40, 400, 156 }, processor);
        display = &place<ChordDisplay> ({ 1000, 30, 382, 206 }, processor);

        // The meter below shows a peak at -3 dB, the one above silence.
        processor.outputPeak = 0.7f;
        LookProbe::tick (*loudMeter);
        processor.outputPeak = 0.0f;
        LookProbe::tick (*silentMeter);

        // The display shows a sounding C minor 9 chord.
        const int notes[] = { 36, 48, 51, 55, 58, 62 };
        processor.chordRoot = 48;
        processor.chordNoteCount = 6;
        for (size_t i = 0; i < 8; ++i)
            processor.chordNotes[i] = i < 6 ? notes[i] : -1;
        processor.soundingNotes[0] = 0;
        for (auto n : notes)
            processor.soundingNotes[(size_t) n / 64] |= std::uint64_t { 1 } << (n % 64);
        processor.chordSerial = processor.chordSerial + 1;
        LookProbe::tick (*display);

        // Hover a key of the grid's second row.
        grid->mouseMove (testing_support::syntheticMouse (*grid, { 120.0f, 40.0f }, {}));
    }

    ~Band() override
    {
        removeAllChildren();
        widgets.clear();
        setLookAndFeel (nullptr);
    }

    template <typename Widget, typename... Args>
    Widget& place (juce::Rectangle<int> bounds, Args&&... args)
    {
        auto* w = new Widget (std::forward<Args> (args)...);
        widgets.add (w);
        w->setBounds (bounds);
        addAndMakeVisible (w);
        return *w;
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::tinted (juce::Colour (0xff131417)));
        theme::drawPlate (g, getLocalBounds().toFloat().reduced (6.0f), 9.0f, theme::yellow, true);
        g.setColour (theme::textDim);
        theme::drawSpaced (g, theme::skinNames()[theme::skin], { 20, 12, 300, 16 }, 11.5f, 2.4f,
                           juce::Justification::centredLeft);
    }

    theme::Look look;
    MarlockProcessor processor;
    juce::OwnedArray<juce::Component> widgets;
    Meter* silentMeter = nullptr;
    Meter* loudMeter = nullptr;
    ChordGrid* grid = nullptr;
    ChordDisplay* display = nullptr;
};

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}
} // namespace

TEST (WidgetContactSheet, EveryWidgetUnderThreeSkins)
{
    SkinStateGuard guard;
    const int skinsShown[] = { 0, 3, 8 }; // GRAPHITE, DUB GREEN, ROSE
    const float scale = 2.0f;
    juce::Image sheet (juce::Image::ARGB, (int) (bandWidth * scale), (int) (3 * bandHeight * scale), true);
    std::vector<juce::Image> bands;
    for (int i = 0; i < 3; ++i)
    {
        theme::skin = skinsShown[i];
        Band band;
        auto image = band.createComponentSnapshot (band.getLocalBounds(), true, scale);
        juce::Graphics (sheet).drawImageAt (image, 0, (int) ((float) (i * bandHeight) * scale));
        bands.push_back (image);
    }

    const auto at = [scale] (const juce::Image& image, float x, float y) {
        return image.getPixelAt ((int) (x * scale), (int) (y * scale));
    };
    for (const auto& band : bands)
    {
        // Accents do not follow the skin: the lit DROP 2 key and the lit I+II key keep their colours.
        EXPECT_LT (distance (at (band, 20 + 2 * 68.4f, 150), theme::yellow), 120);
        EXPECT_LT (distance (at (band, 20 + 3 * 34.5f, 190), theme::blue), 120);
        // The loud meter's first segment is lit cyan, the silent one's is dark; FAT is on, SEQ ON off.
        EXPECT_GT (at (band, 425, 166).getBrightness(), at (band, 425, 146).getBrightness() + 0.3f);
        EXPECT_GT (at (band, 264, 192).getBrightness(), at (band, 264, 227).getBrightness() + 0.2f);
    }
    // The plates take each skin's hue.
    EXPECT_NE (at (bands[0], 560, 270), at (bands[1], 560, 270));
    EXPECT_NE (at (bands[1], 560, 270), at (bands[2], 560, 270));

    const auto file = juce::File (MARLOCK_TEST_BINARY_DIR).getChildFile ("widget-contact-sheet.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
