/*
 * Computes the editor's geometry from lane numbers, step numbers and the view's size, with no
 * state. rowTop and rowHeight fix the rows, and the boxes for labels, handles, dice, cells and
 * playheads are built on them. For the columns a caller first gets stepAreaWidth and visibleSteps,
 * then passes both to stepAt, cell, playhead and beat, so that a hit and a drawing agree.
 */
#include "window/SequencerLayout.h"

#include <cmath>

namespace seq
{
float rowTop (int lane)
{
    return lane <= mlx::Lane::steps ? 42.0f : 77.0f + 25.0f * (float) (lane - 1);
}

float rowHeight (int lane)
{
    return lane <= mlx::Lane::steps ? 32.0f : 22.0f;
}

int laneAt (float y)
{
    if (y >= 40.5f && y < 75.5f)
        return 0;
    if (y < 75.5f)
        return -1;
    // Bands are 25 high and start 1.5 above their row: y = 100 is still lane 1, 100.5 is lane 2,
    // whose row begins at 102.
    const auto lane = 1 + (int) std::floor ((y - 75.5f) / 25.0f);
    return lane < mlx::numLanes ? lane : -1;
}

Rect labelBox (int lane)
{
    return { 12.0f, rowTop (lane), 64.0f, rowHeight (lane) };
}

Rect lengthHandle (int lane)
{
    return { handleLeft, rowTop (lane) + 2.0f, handleWidth, rowHeight (lane) - 4.0f };
}

Rect dice (int lane)
{
    const auto s = juce::jmin (rowHeight (lane) - 4.0f, 20.0f);
    return { diceLeft, rowTop (lane) + rowHeight (lane) / 2.0f - s / 2.0f, s, s };
}

float stepAreaWidth (float viewWidth)
{
    return juce::jmax (viewWidth - 156.0f, 0.0f);
}

int visibleSteps (const mlx::Pattern& pattern)
{
    for (const auto& lane : pattern.lanes)
        if (lane.length > 16)
            return 32;
    return 16;
}

int stepAt (float x, float areaWidth, int steps)
{
    // A view of 156 pixels or less has no step area; this keeps the division off zero.
    if (areaWidth <= 0.0f)
        return 0;
    return juce::jlimit (0, steps - 1, (int) ((float) steps * (x - stepLeft) / areaWidth));
}

Rect cell (int lane, int step, float areaWidth, int steps)
{
    const auto sw = areaWidth / (float) steps;
    return { stepLeft + (float) step * sw + 1.5f, rowTop (lane) + 2.0f, juce::jmax (sw - 3.0f, 0.0f),
             juce::jmax (rowHeight (lane) - 4.0f, 0.0f) };
}

Rect playhead (int lane, int step, float areaWidth, int steps)
{
    const auto sw = areaWidth / (float) steps;
    return { stepLeft + (float) step * sw + 0.5f, rowTop (lane) + 1.0f, juce::jmax (sw - 1.0f, 0.0f),
             juce::jmax (rowHeight (lane) - 2.0f, 0.0f) };
}

Rect beat (int lane, int step, float areaWidth, int steps)
{
    const auto sw = areaWidth / (float) steps;
    return { stepLeft + (float) step * sw + 0.5f, rowTop (lane) + 1.0f, juce::jmax (4.0f * sw - 1.0f, 0.0f),
             juce::jmax (rowHeight (lane) - 2.0f, 0.0f) };
}

ControlRow controlRow (int w, int h)
{
    // One strip cut from both ends; the gaps hold the painted title and labels.
    juce::Rectangle<int> strip (10, 7, juce::jmax (w - 20, 0), juce::jmax (juce::jmin (h, 34) - 12, 0));
    ControlRow row;
    strip.removeFromLeft (138);
    row.seqOn = strip.removeFromLeft (92);
    strip.removeFromLeft (46);
    row.rate = strip.removeFromLeft (78);
    strip.removeFromLeft (54);
    row.swing = strip.removeFromLeft (70);
    strip.removeFromLeft (40);
    row.run = strip.removeFromLeft (222);
    strip.removeFromLeft (46);
    row.root = strip.removeFromLeft (70);

    // The right end is cut from the edge inwards, and removeFromRight gives no more than is left,
    // so generate shrinks first: the full row needs 1350 pixels, and at 1300 generate gets 48
    // instead of 98.
    row.clear = strip.removeFromRight (70);
    strip.removeFromRight (6);
    row.doubleLoop = strip.removeFromRight (84);
    strip.removeFromRight (6);
    row.polyLengths = strip.removeFromRight (112);
    strip.removeFromRight (6);
    row.diceAll = strip.removeFromRight (86);
    strip.removeFromRight (6);
    row.generate = strip.removeFromRight (98);
    return row;
}
} // namespace seq
