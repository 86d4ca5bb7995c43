/*
 * Lays out one key per chord type in six rows by family and keeps one of them lit to match a
 * parameter. resized() builds the rectangles that paint() draws and chordAt() searches, so drawing
 * and clicking share one layout. A click goes out through the attachment and returns through
 * showValue(), which alone changes the lit key; the mouse handlers themselves touch only the hover
 * state.
 */
#include "look/ChordGrid.h"

#include "engine/PluginProcessor.h"
#include "look/Draw.h"
#include "look/Theme.h"

#include <algorithm>
#include <array>

namespace
{
// Family values are used as row numbers 0 to 5. A chord whose family lies outside that range is
// neither counted nor given a key.
constexpr int numFamilies = 6;
constexpr float labelColumn = 62.0f; // family labels, 60 wide, then a 2-pixel margin
constexpr float gap = 4.0f;

// The first entry of mlx::specs() has to be the chord choice, because its value is used as an
// index into mlx::chordTypes().
juce::RangedAudioParameter& chordParameter (MarlockProcessor& processor)
{
    auto* parameter = processor.apvts.getParameter (mlx::specs()[0].id);
    jassert (parameter != nullptr);
    return *parameter;
}
} // namespace

ChordGrid::ChordGrid (MarlockProcessor& processor)
    : attachment (chordParameter (processor), [this] (float value) { showValue (value); }, nullptr)
{
    // Creating the attachment does not report the present value, so ask for it here; otherwise key
    // 0 would stay lit until the next change.
    attachment.sendInitialUpdate();
}

ChordGrid::~ChordGrid() = default;

// The attachment passes the value in the parameter's own range, not 0 to 1, so rounding gives a
// chord index. An index without a key simply lights nothing.
void ChordGrid::showValue (float value)
{
    current = juce::roundToInt (value); // halves to even
    repaint();
}

void ChordGrid::resized()
{
    cells.clear();
    familyLabels.clear();

    const auto& chords = mlx::chordTypes();
    std::array<int, numFamilies> counts {};
    for (const auto& chord : chords)
        if (const auto f = (int) chord.family; f >= 0 && f < numFamilies)
            ++counts[(size_t) f];
    // The fullest family sets one key width for all rows, so columns line up. The floor of 1
    // avoids a division by zero when no chord was counted.
    const auto widest = juce::jmax (1, *std::max_element (counts.begin(), counts.end()));

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto rowHeight = juce::jmax (0.0f, (h - gap * (numFamilies - 1)) / numFamilies);
    // With a width of 462 and ten keys in the widest row: 462 - 62 - 9 * 4 = 364, so each key is
    // 36.4 wide and that row ends exactly at the right edge.
    const auto cellWidth = juce::jmax (0.0f, (w - labelColumn - gap * (float) (widest - 1)) / (float) widest);

    for (int f = 0; f < numFamilies; ++f)
    {
        const auto y = (float) f * (rowHeight + gap);
        familyLabels.push_back ({ (mlx::Family) f, { 0.0f, y, w, rowHeight } });

        auto x = labelColumn;
        for (size_t i = 0; i < chords.size(); ++i)
        {
            if ((int) chords[i].family != f)
                continue;
            // Keeps the index into the full chord list, not the place in the row, since that index
            // is the parameter value a click sends.
            cells.push_back ({ (int) i, { x, y, cellWidth, rowHeight } });
            x += cellWidth + gap;
        }
    }
}

void ChordGrid::paint (juce::Graphics& g)
{
    for (const auto& row : familyLabels)
    {
        const auto area = row.area.withWidth (60.0f);
        const juce::String label (mlx::familyLabel (row.family));
        g.setColour (theme::shadow);
        theme::drawSpaced (g, label, area.translated (0.0f, 1.0f), 9.5f, 1.2f, juce::Justification::centredLeft);
        g.setColour (theme::familyColour (row.family).withAlpha ((juce::uint8) 0xe6));
        theme::drawSpaced (g, label, area, 9.5f, 1.2f, juce::Justification::centredLeft);
    }

    const auto& chords = mlx::chordTypes();
    for (const auto& cell : cells)
    {
        const auto& chord = chords[(size_t) cell.chord];
        const auto x = cell.area.getX(), y = cell.area.getY(), w = cell.area.getWidth(), h = cell.area.getHeight();
        // The cap leaves the cell's last 2 pixels to the dark base drawKey puts below it.
        // chordAt() tests the whole cell, so a press there still counts.
        const juce::Rectangle<float> keyArea (x, y, w, juce::jmax (h - 2.0f, 0.0f));
        const auto colour = theme::familyColour (chord.family);
        const bool selected = cell.chord == current;
        const bool hovered = cell.chord == hover;

        juce::Colour textColour;
        if (selected)
        {
            theme::drawKey (g, keyArea, 4.0f, colour, true, true, true);
            textColour = theme::textOnLit;
        }
        else
        {
            theme::drawKey (g, keyArea, 4.0f, hovered ? theme::key.brighter (0.18f) : theme::key, false, false, true);
            g.setColour (colour.withAlpha ((juce::uint8) (hovered ? 0xf2 : 0x99)));
            g.fillRoundedRectangle (x + 5.0f, y + h - 5.5f, w - 10.0f, 1.6f, 0.8f);
            textColour = theme::text.withAlpha ((juce::uint8) 0xed);
        }

        // The plain major triad has no short name; its key still needs a face.
        const juce::String name (*chord.shortName != 0 ? chord.shortName : "maj");
        // Follows the 1-pixel drop that drawKey gives a pressed face.
        const auto textX = juce::roundToInt (x), textY = juce::roundToInt (selected ? y + 1.0f : y);
        const auto textW = juce::roundToInt (w), textH = juce::roundToInt (juce::jmax (h - 2.0f, 0.0f));
        g.setColour (textColour);
        // Half the cap height, at most 12.5: a 20-pixel cell gives 9, a 30-pixel cell would give
        // 14 and is held at 12.5.
        g.setFont (theme::font (juce::jmin (0.5f * (h - 2.0f), 12.5f)));
        g.drawFittedText (name, textX + 2, textY, juce::jmax (textW - 4, 0), juce::jmax (textH - 2, 0),
                          juce::Justification::centred, 1, 0.7f);
    }
}

// Gaps between keys and the label column give -1, which clears the hover and makes a press do
// nothing.
int ChordGrid::chordAt (juce::Point<float> position) const
{
    for (const auto& cell : cells)
        if (cell.area.contains (position))
            return cell.chord;
    return -1;
}

void ChordGrid::mouseMove (const juce::MouseEvent& e)
{
    const auto under = chordAt (e.position);
    // Moves within one key change nothing, so they cost no repaint.
    if (under != hover)
    {
        hover = under;
        repaint();
    }
}

void ChordGrid::mouseExit (const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

void ChordGrid::mouseDown (const juce::MouseEvent& e)
{
    // The lit key moves when the parameter's change comes back through the attachment.
    if (const auto chord = chordAt (e.position); chord >= 0)
        attachment.setValueAsCompleteGesture ((float) chord);
}
