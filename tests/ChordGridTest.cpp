#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "look/ChordGrid.h"
#include "look/Theme.h"
#include "support/Paint.h"
#include "support/SyntheticMouse.h"


using testing_support::syntheticMouse;

namespace
{
// Rows 24 high with 4-pixel gaps; eleven cells (the Minor family) 30 wide with 4-pixel gaps after the 62-pixel label column.
constexpr int width = 62 + 11 * 30 + 10 * 4, height = 6 * 24 + 5 * 4;
constexpr float rowPitch = 28.0f, cellPitch = 34.0f;

std::string setText (float value)
{
    return "set " + juce::String (value).toStdString();
}

// What the host sees of one parameter: "begin", "set <value>", "end".
struct HostLog : juce::AudioProcessorParameter::Listener
{
    explicit HostLog (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        events.push_back (setText (parameter.convertFrom0to1 (value)));
    }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::RangedAudioParameter& parameter;
    std::vector<std::string> events;
};

struct ChordGridTest : ::testing::Test
{
    ChordGridTest() { grid.setSize (width, height); }

    void setChord (float value) { chord.setValueNotifyingHost (chord.convertTo0to1 (value)); }
    float chordValue() const { return chord.convertFrom0to1 (chord.getValue()); }

    // A point on each key's face clear of its label: hue and saturation tell lit from unlit.
    static juce::Point<int> faceSample (int row, int column)
    {
        return { 62 + juce::roundToInt ((float) column * cellPitch) + 2, juce::roundToInt ((float) row * rowPitch) + 3 };
    }

    juce::Image paintGrid()
    {
        return testing_support::paint (width, height, [&] (juce::Graphics& g) { grid.paint (g); });
    }

    MarlockProcessor processor;
    juce::RangedAudioParameter& chord = *processor.apvts.getParameter ("chord");
    ChordGrid grid { processor };
};
} // namespace

TEST_F (ChordGridTest, ClickSelectsExactlyWhatTheCellsCover)
{
    const struct { float x, y; int chord; } cases[] = {
        { 62.0f, 0.0f, 0 },       // top-left corner of the first key: inside
        { 91.9f, 10.0f, 0 },
        { 92.0f, 10.0f, -1 },     // right edge is outside: the gap
        { 95.9f, 10.0f, -1 },
        { 96.0f, 10.0f, 1 },
        { 70.0f, 22.0f, 0 },      // the 2-pixel strip under the key belongs to the cell
        { 70.0f, 23.9f, 0 },
        { 70.0f, 24.0f, -1 },     // the gap between rows
        { 70.0f, 28.0f, 11 },     // every row starts at x = 62
        { 30.0f, 10.0f, -1 },     // label column
        { 61.9f, 40.0f, -1 },
        { 62.0f + 8 * cellPitch + 5.0f, 35.0f, -1 }, // past the end of the eight-key Major row
        { 62.0f + 4 * cellPitch + 1.0f, 60.0f, 23 }, // fifth Dominant
        { 62.0f + 3 * cellPitch + 5.0f, 150.0f, 40 },
        { 70.0f, 163.9f, 37 },
    };
    for (const auto& c : cases)
    {
        setChord (41.0f);
        HostLog host (chord);
        grid.mouseDown (syntheticMouse (grid, { c.x, c.y }));
        if (c.chord < 0)
        {
            EXPECT_TRUE (host.events.empty()) << c.x << "," << c.y;
            EXPECT_EQ (chordValue(), 41.0f);
        }
        else
        {
            const std::vector<std::string> gesture { "begin", setText ((float) c.chord), "end" };
            EXPECT_EQ (host.events, gesture) << c.x << "," << c.y;
            EXPECT_EQ (chordValue(), (float) c.chord);
        }
    }

    // Any button selects.
    HostLog host (chord);
    grid.mouseDown (syntheticMouse (grid, { 70.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin", setText (0.0f), "end" }));
}

TEST_F (ChordGridTest, LitKeyFollowsTheParameterInItsFamilyColour)
{
    const auto& chords = mlx::chordTypes();
    // value, row, column of the lit key: the first of each family, plus a value between two chords.
    const struct { float value; int row, column; } cases[] = {
        { 0.0f, 0, 0 }, { 11.0f, 1, 0 }, { 19.0f, 2, 0 }, { 24.0f, 3, 0 }, { 29.0f, 4, 0 }, { 37.0f, 5, 0 },
        { 18.0f, 1, 7 }, // the plain major triad
        { 2.5f, 0, 2 },  // halves round to even: chord 2
        { 41.0f, 5, 4 },
    };
    for (const auto& c : cases)
    {
        setChord (c.value);
        const auto image = paintGrid();
        const auto expected = theme::familyColour (chords[(size_t) juce::roundToInt (c.value)].family);

        for (int row = 0; row < 6; ++row)
            for (int column = 0; column < 11; ++column)
            {
                const auto p = faceSample (row, column);
                const auto pixel = image.getPixelAt (p.x, p.y);
                const bool lit = pixel.getSaturation() > 0.3f;
                if (row == c.row && column == c.column)
                {
                    EXPECT_TRUE (lit) << c.value;
                    EXPECT_NEAR (pixel.getHue(), expected.getHue(), 0.03f) << c.value;
                }
                else
                {
                    EXPECT_FALSE (lit) << c.value << " at " << row << "," << column;
                }
            }
    }
}

TEST_F (ChordGridTest, HoverHighlightsOneKeyAndLeavingClearsIt)
{
    setChord (0.0f);
    HostLog host (chord);
    const auto face = [&] (int column) {
        const auto p = faceSample (0, column);
        return paintGrid().getPixelAt (p.x, p.y);
    };
    const auto plain = face (5);
    EXPECT_EQ (face (6), plain);

    grid.mouseMove (syntheticMouse (grid, { 62.0f + 5 * cellPitch + 10.0f, 12.0f }, {}));
    EXPECT_GT (testing_support::luma (face (5)), testing_support::luma (plain));
    EXPECT_EQ (face (6), plain);

    grid.mouseMove (syntheticMouse (grid, { 62.0f + 5 * cellPitch + 31.0f, 12.0f }, {})); // the gap
    EXPECT_EQ (face (5), plain);

    grid.mouseMove (syntheticMouse (grid, { 62.0f + 6 * cellPitch + 1.0f, 12.0f }, {}));
    EXPECT_GT (testing_support::luma (face (6)), testing_support::luma (plain));
    grid.mouseExit (syntheticMouse (grid, { -5.0f, 12.0f }, {}));
    EXPECT_EQ (face (6), plain);

    EXPECT_TRUE (host.events.empty()); // hovering never touches the parameter
}
