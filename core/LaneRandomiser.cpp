/*
 * Fills the lanes of a pattern with random values, each lane by its own odds and range.
 * randomizeLane picks the rule for one lane, while randomizeLengths draws new lengths and leaves
 * the values alone. Draws are taken from the caller's generator in sequence, so adding or dropping
 * one changes what later draws return.
 */
#include "core/LaneRandomiser.h"
#include "core/PatternDraws.h"
#include "core/PatternGenerator.h"

namespace mlx
{
namespace
{
const std::vector<int>& moveSet (bool minor)
{
    // Repeated entries act as weights: 0 holds four of the twelve places. The offsets are whole
    // and lie between -7 and 12, inside the note lane's -24 to 24, so rollNotes stores them
    // without legalLaneValue.
    static const std::vector<int> minorSet { 0, 0, 0, 0, -2, -4, -5, 3, 5, 7, -7, 12 };
    static const std::vector<int> majorSet { 0, 0, 0, 0, 2, 5, 7, -3, -5, 4, -7, 12 };
    return minor ? minorSet : majorSet;
}

const std::vector<int>& rhythmLengths()
{
    static const std::vector<int> table { 16, 16, 16, 12, 14, 15, 8, 7 };
    return table;
}

const std::vector<int>& otherLengths()
{
    static const std::vector<int> table { 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 16, 32 };
    return table;
}

void rollSteps (Pattern::Lane& lane, juce::Random& r)
{
    // Off-beats most likely, downbeats rarely, sixteenths now and then.
    for (int j = 0; j < maxSteps; ++j)
    {
        const float odds = j % 4 == 2 ? 0.7f : j % 4 == 0 ? 0.15f : 0.22f;
        lane.values[j] = draw::u (r) < odds ? 1.0f : 0.0f;
    }
}

void rollNotes (Pattern& p, juce::Random& r, bool minor)
{
    if (draw::coin (r))
    {
        fillProgression (p, draw::pick (r, progressions (minor)), p.lanes[Lane::note].length);
        return;
    }
    for (auto& v : p.lanes[Lane::note].values)
        v = (float) draw::pick (r, moveSet (minor));
}

void rollVelocity (Pattern::Lane& lane, juce::Random& r)
{
    for (int j = 0; j < maxSteps; ++j)
    {
        // On an off-beat the test stops before its draw, so those steps use one random number and
        // the others two. Accents run from 100 to 124 and the rest from 70 to 98 as u goes from 0
        // to 1.
        const bool accented = j % 4 == 2 || draw::u (r) < 0.25f;
        const float u = draw::u (r);
        lane.values[j] = accented ? legalLaneValue (Lane::velocity, 100.0f + 24.0f * u)
                                  : legalLaneValue (Lane::velocity, 70.0f + 28.0f * u);
    }
}

void rollCutoff (Pattern::Lane& lane, juce::Random& r)
{
    lane.length = juce::jlimit (1, maxSteps, lane.length);
    float w = 0.0f;
    for (auto& v : lane.values)
    {
        // A bounded random walk: each step moves w by up to 8 either way, so a draw of 0.75 adds
        // 4. w itself stays unrounded, so rounding in the stored values doesn't build up.
        w = juce::jlimit (-20.0f, 20.0f, w + 16.0f * draw::u (r) - 8.0f);
        v = legalLaneValue (Lane::cutoff, w);
    }
}

void rollDelay (Pattern& p, juce::Random& r)
{
    const int count = 1 + draw::pick (r, { 0, 1 });
    throws (p, p.lanes[Lane::delay].length, r, 85.0f, 30.0f, count);
    // Runs after throws, so a dry step can also replace a throw.
    for (auto& v : p.lanes[Lane::delay].values)
        if (draw::u (r) < 0.15f)
            v = 0.0f; // a dry step
}

void rollReverb (Pattern::Lane& lane, juce::Random& r)
{
    for (auto& v : lane.values)
    {
        const float u1 = draw::u (r);
        const float u2 = draw::u (r);
        v = u1 < 0.15f ? legalLaneValue (Lane::reverb, 170.0f + 30.0f * u2) : legalLaneValue (Lane::reverb, 60.0f + 80.0f * u2);
    }
}

void rollChance (Pattern::Lane& lane, juce::Random& r)
{
    for (auto& v : lane.values)
        v = draw::u (r) < 0.65f ? 100.0f : legalLaneValue (Lane::chance, 40.0f + 50.0f * draw::u (r));
}
} // namespace

void randomizeLane (Pattern& p, int lane, juce::Random& random, bool minor)
{
    switch (lane)
    {
        case Lane::steps: rollSteps (p.lanes[Lane::steps], random); break;
        case Lane::length:
            for (auto& v : p.lanes[Lane::length].values)
                v = legalLaneValue (Lane::length, draw::pick (random, { 0.25f, 0.5f, 0.5f, 0.75f, 1.0f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f }));
            break;
        case Lane::note: rollNotes (p, random, minor); break;
        case Lane::velocity: rollVelocity (p.lanes[Lane::velocity], random); break;
        case Lane::cutoff: rollCutoff (p.lanes[Lane::cutoff], random); break;
        case Lane::delay: rollDelay (p, random); break;
        case Lane::reverb: rollReverb (p.lanes[Lane::reverb], random); break;
        case Lane::chance: rollChance (p.lanes[Lane::chance], random); break;
        default: break; // not a lane: nothing to roll
    }
}

void randomizeLengths (Pattern& p, juce::Random& random)
{
    // The rhythm lane has its own table, where 16 holds three of eight places. A 16-step lane
    // against a 7-step one lines up again only after 112 steps.
    p.lanes[Lane::steps].length = draw::pick (random, rhythmLengths());
    for (int l = Lane::steps + 1; l < numLanes; ++l)
        p.lanes[l].length = draw::pick (random, otherLengths());
}
} // namespace mlx
