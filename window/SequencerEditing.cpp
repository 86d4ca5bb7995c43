/*
 * Turns pixel positions, drag distances and wheel notches into step values and lane lengths, and
 * applies the edits that span a whole pattern. The value functions return their result for the
 * caller to store, while fill, doubleLanes and diceAll write straight into the pattern they are
 * given. Nothing is kept between calls, so a drag passes its starting value each time.
 */
#include "window/SequencerEditing.h"

#include "core/Chords.h"
#include "core/LaneRandomiser.h"
#include "window/SequencerLayout.h"

#include <cmath>

namespace seq
{
namespace
{
// How far one wheel notch moves a step of each lane.
constexpr float wheelIncrement[mlx::numLanes] { 0.0f, 0.0f, 1.0f, 4.0f, 1.0f, 5.0f, 5.0f, 5.0f };
} // namespace

int nearestLengthIndex (float v)
{
    int best = 0;
    for (int i = 1; i < (int) lengthSteps.size(); ++i)
        if (std::abs (lengthSteps[(size_t) i] - v) < std::abs (lengthSteps[(size_t) best] - v))
            best = i;
    return best;
}

float valueFromY (int lane, float y)
{
    const auto& info = mlx::laneInfo (lane);
    // The 18 pixels are the cell body of a 22 pixel row, from rowTop + 2 to rowTop + 20; a y
    // outside it gives the minimum or maximum.
    const auto t = juce::jlimit (0.0f, 1.0f, (rowTop (lane) + 20.0f - y) / 18.0f);
    auto v = info.min + (info.max - info.min) * t;

    // Unity send and an untouched cutoff are easy to hit by hand.
    if ((lane == mlx::Lane::delay || lane == mlx::Lane::reverb) && std::abs (v - 100.0f) < 6.0f)
        return 100.0f;
    if (lane == mlx::Lane::cutoff && std::abs (v) < 2.5f)
        return 0.0f;
    return info.whole ? std::round (v) : v;
}

int draggedLength (float startLength, int up)
{
    return juce::jlimit (1, mlx::maxSteps, juce::roundToInt (startLength) + up / 6);
}

float draggedGate (float start, int up)
{
    // Moves by table index: 1.0 is entry 3, so 25 pixels up give 25 / 10 = 2 entries more, 2.0.
    return lengthSteps[(size_t) juce::jlimit (0, (int) lengthSteps.size() - 1, nearestLengthIndex (start) + up / 10)];
}

float draggedNote (float start, int up)
{
    return juce::jlimit (-24.0f, 24.0f, start + (float) (up / 6));
}

float wheeled (int lane, float value, int dir)
{
    if (lane == mlx::Lane::steps)
        return value;
    if (lane == mlx::Lane::length)
        return lengthSteps[(size_t) juce::jlimit (0, (int) lengthSteps.size() - 1, nearestLengthIndex (value) + dir)];
    return mlx::legalLaneValue (lane, value + (float) dir * wheelIncrement[lane]);
}

void fill (mlx::Pattern& p, int lane, int from, int to, float value)
{
    for (int s = juce::jmin (from, to); s <= juce::jmax (from, to); ++s)
        p.lanes[lane].values[s] = value;
}

bool minorChord (float rawChord)
{
    const auto& types = mlx::chordTypes();
    const auto row = juce::jlimit (0, (int) types.size() - 1, juce::roundToInt (rawChord));
    const auto family = types[(size_t) row].family;
    return family != mlx::Family::Major && family != mlx::Family::Dominant;
}

mlx::Style nextStyle (juce::Random& random, mlx::Style last)
{
    auto style = random.nextInt (6);
    // A repeat moves on by 1 to 5 places modulo 6, which cannot land on last again: 4 with a
    // second draw of 3 becomes 8 % 6 = 2.
    if (style == (int) last)
        style = (style + 1 + random.nextInt (5)) % 6;
    return (mlx::Style) style;
}

bool canDouble (const mlx::Pattern& p)
{
    for (const auto& lane : p.lanes)
        if (lane.length <= 16)
            return true;
    return false;
}

void doubleLanes (mlx::Pattern& p)
{
    for (auto& lane : p.lanes)
    {
        if (lane.length > 16)
            continue;
        // The copy needs the old length, so it is doubled afterwards; a lane of 16 fills up to
        // index 31.
        for (int s = 0; s < lane.length; ++s)
            lane.values[lane.length + s] = lane.values[s];
        lane.length *= 2;
    }
}

void diceAll (mlx::Pattern& p, juce::Random& random, bool minor)
{
    for (int lane = 0; lane < mlx::numLanes; ++lane)
        mlx::randomizeLane (p, lane, random, minor);
}
} // namespace seq
