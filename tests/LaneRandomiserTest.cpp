/*
 * Exercises randomizeLane and randomizeLengths on fixed seeds, so a failing run repeats exactly.
 * Three kinds of check work together: limits that each value must keep, frequencies counted over
 * thousands of rolls, and a replay in which a second generator with the same seed predicts the
 * result draw by draw. startPattern supplies patterns for several of the tests and
 * expectLaneValues holds the limits per lane. Because the replay compares exact values, the order
 * and number of random draws are tested too.
 */
#include <gtest/gtest.h>

#include "support/Seeds.h"

#include "core/LaneRandomiser.h"
#include "core/PatternGenerator.h"

#include <algorithm>
#include <map>
#include <set>

namespace Lane = mlx::Lane;

namespace
{
using mlx::Pattern;

bool within (float v, float lo, float hi) { return v >= lo && v <= hi; }

// A pattern with odd lengths and non-default values everywhere, so any stray write shows.
Pattern startPattern (int seed)
{
    juce::Random r (spreadSeed (seed));
    auto p = mlx::generate (mlx::Style (seed % 6), r, seed % 2 == 0, nullptr);
    // Spreads the lengths over 1 to 32: seed 3 gives lane 0 a length of 1 + 21 % 32 = 22 and lane
    // 3 one of 1 + 36 % 32 = 5.
    for (int l = 0; l < mlx::numLanes; ++l)
        p.lanes[l].length = 1 + (seed * 7 + l * 5) % 32;
    return p;
}

// Goes over all maxSteps values, not just those within the lane's length, so the randomiser has to
// leave legal values beyond the end too.
void expectLaneValues (int lane, const Pattern::Lane& values, bool minor, const std::string& where)
{
    const std::set<float> gates { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f };
    for (int j = 0; j < mlx::maxSteps; ++j)
    {
        const float v = values.values[j];
        EXPECT_EQ (v, mlx::legalLaneValue (lane, v)) << where;
        switch (lane)
        {
            case 0: EXPECT_TRUE (v == 0.0f || v == 1.0f) << where; break;
            case 1: EXPECT_TRUE (gates.count (v)) << where; break;
            case 2:
                EXPECT_TRUE (within (v, -12.0f, 12.0f)) << where;
                if (minor)
                    EXPECT_TRUE (v != 2.0f && v != 4.0f) << where;
                else
                    EXPECT_TRUE (v != -2.0f && v != -4.0f) << where;
                break;
            case 3:
                // Steps 2, 6, 10 and so on are always accented, so they may not fall below 100.
                // Other steps are accented by chance and get the wider range.
                if (j % 4 == 2)
                    EXPECT_TRUE (within (v, 100.0f, 124.0f)) << where;
                else
                    EXPECT_TRUE (within (v, 70.0f, 124.0f)) << where;
                break;
            case 4: EXPECT_TRUE (within (v, -20.0f, 20.0f)) << where; break;
            case 5: EXPECT_TRUE (v == 0.0f || within (v, 55.0f, 115.0f) || within (v, 175.0f, 200.0f)) << where; break;
            case 6: EXPECT_TRUE (within (v, 60.0f, 140.0f) || within (v, 170.0f, 200.0f)) << where; break;
            case 7: EXPECT_TRUE (v == 100.0f || within (v, 40.0f, 90.0f)) << where; break;
            default: break;
        }
    }
}
} // namespace

TEST (LaneRandomiser, ChangesOnlyItsOwnLaneAndNoLength)
{
    for (int seed = 0; seed < 120; ++seed)
        for (int lane = 0; lane < mlx::numLanes; ++lane)
        {
            const bool minor = seed % 2 == 1;
            const auto before = startPattern (seed);
            auto after = before;
            // The factor 31 gives each pair of seed and lane its own number as long as lanes stay
            // below 31: seed 2 with lane 5 gives 67.
            juce::Random r (spreadSeed (seed * 31 + lane));
            mlx::randomizeLane (after, lane, r, minor);

            const auto where = "seed " + std::to_string (seed) + " lane " + std::to_string (lane);
            for (int l = 0; l < mlx::numLanes; ++l)
            {
                EXPECT_EQ (after.lanes[l].length, before.lanes[l].length) << where;
                const bool same = std::equal (std::begin (after.lanes[l].values), std::end (after.lanes[l].values),
                                              std::begin (before.lanes[l].values));
                EXPECT_TRUE (l == lane || same) << where << " touched lane " << l;
            }
            expectLaneValues (lane, after.lanes[lane], minor, where);
        }
}

TEST (LaneRandomiser, NotALaneChangesNothing)
{
    const auto before = startPattern (3);
    auto after = before;
    juce::Random r (1);
    mlx::randomizeLane (after, -1, r, true);
    mlx::randomizeLane (after, 8, r, true);
    EXPECT_TRUE (after == before);
}

TEST (LaneRandomiser, StepOddsFollowTheBeat)
{
    constexpr int rolls = 4000;
    int hits[4] {};
    juce::Random r (77);
    for (int i = 0; i < rolls; ++i)
    {
        Pattern p;
        mlx::randomizeLane (p, Lane::steps, r, false);
        for (int s = 0; s < 4; ++s)
            hits[s] += p.lanes[Lane::steps].values[s] > 0.5f;
    }
    // The cast avoids integer division. For 0.15 the margin accepts between 480 and 720 hits; with
    // 4000 rolls, 0.03 is at least four standard deviations for each of these odds.
    EXPECT_NEAR (hits[0] / (double) rolls, 0.15, 0.03);
    EXPECT_NEAR (hits[1] / (double) rolls, 0.22, 0.03);
    EXPECT_NEAR (hits[2] / (double) rolls, 0.70, 0.03);
    EXPECT_NEAR (hits[3] / (double) rolls, 0.22, 0.03);
}

TEST (LaneRandomiser, NotesFollowAProgressionOverTheLaneOrTheMoveSet)
{
    int progressionsSeen = 0, setsSeen = 0;
    for (int seed = 0; seed < 300; ++seed)
    {
        Pattern p;
        p.lanes[Lane::note].length = 1 + seed % 32;
        const bool minor = seed % 2 == 0;
        juce::Random r (spreadSeed (seed));
        const bool spread = r.nextBool(); // the first draw decides
        // r only gives away the first draw. This generator starts over from the seed, so
        // randomizeLane meets that very draw and the test knows which branch it took.
        juce::Random same (spreadSeed (seed));
        mlx::randomizeLane (p, Lane::note, same, minor);

        if (spread)
        {
            ++progressionsSeen;
            bool matched = false;
            for (const auto& prog : mlx::progressions (minor))
            {
                Pattern e;
                // The progression is laid out for the lane's own length and compared over the
                // whole array; one full match among the candidates is enough.
                mlx::fillProgression (e, prog, p.lanes[Lane::note].length);
                matched = matched || std::equal (std::begin (e.lanes[Lane::note].values), std::end (e.lanes[Lane::note].values),
                                                 std::begin (p.lanes[Lane::note].values));
            }
            EXPECT_TRUE (matched) << seed;
        }
        else
        {
            ++setsSeen;
            const std::set<float> minorSet { 0, -2, -4, -5, 3, 5, 7, -7, 12 };
            const std::set<float> majorSet { 0, 2, 5, 7, -3, -5, 4, -7, 12 };
            for (const float v : p.lanes[Lane::note].values)
                EXPECT_TRUE ((minor ? minorSet : majorSet).count (v)) << seed << " value " << v;
        }
    }
    // About 150 of the 300 seeds should go each way. Without these counts the test would pass even
    // if one branch never ran.
    EXPECT_GT (progressionsSeen, 100);
    EXPECT_GT (setsSeen, 100);
}

// Draw by draw, straight from the rules, on a second generator with the same seed.
TEST (LaneRandomiser, DrawOrderOfVelocityDelayReverbAndChance)
{
    for (int seed = 0; seed < 40; ++seed)
    {
        auto p = startPattern (seed);
        auto e = p;
        juce::Random r (spreadSeed (seed));

        for (int j = 0; j < 32; ++j)
        {
            // The || skips its draw on the accented beat, so 32 steps use 24 draws for the accent
            // and 32 for u. Drawing on every step would shift all later values.
            const bool accented = j % 4 == 2 || r.nextFloat() < 0.25f;
            const float u = r.nextFloat();
            e.lanes[Lane::velocity].values[j] = std::round (accented ? 100.0f + 24.0f * u : 70.0f + 28.0f * u);
        }

        const int count = 1 + r.nextInt (2);
        for (auto& v : e.lanes[Lane::delay].values)
            v = std::round (55.0f + 60.0f * r.nextFloat());
        for (int i = 0; i < count; ++i)
        {
            // The value is drawn before the position, and the position stays below the lane's
            // length. Two hits on one step leave the later value.
            const float v = std::round (175.0f + 25.0f * r.nextFloat());
            e.lanes[Lane::delay].values[r.nextInt (e.lanes[Lane::delay].length)] = v;
        }
        for (auto& v : e.lanes[Lane::delay].values)
            if (r.nextFloat() < 0.15f)
                v = 0.0f;

        for (auto& v : e.lanes[Lane::reverb].values)
        {
            const float u1 = r.nextFloat(), u2 = r.nextFloat();
            v = std::round (u1 < 0.15f ? 170.0f + 30.0f * u2 : 60.0f + 80.0f * u2);
        }

        for (auto& v : e.lanes[Lane::chance].values)
            v = r.nextFloat() < 0.65f ? 100.0f : std::round (40.0f + 50.0f * r.nextFloat());

        // All four lanes share one generator, in the order of the replay, so a surplus draw in one
        // would upset the lanes after it.
        juce::Random mine (spreadSeed (seed));
        for (const int lane : { 3, 5, 6, 7 })
            mlx::randomizeLane (p, lane, mine, true);
        EXPECT_TRUE (p == e) << seed;
        EXPECT_EQ (mine.nextInt(), r.nextInt()) << "draw count differs, seed " << seed;
    }
}

TEST (LaneRandomiser, LengthsComeFromTheirTablesAndKeepValues)
{
    const std::set<int> others { 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 32 };
    std::map<int, int> rhythmCounts;
    std::set<int> otherSeen;
    juce::Random r (5);
    constexpr int rolls = 4000;
    for (int i = 0; i < rolls; ++i)
    {
        const auto before = startPattern (i % 50);
        auto p = before;
        mlx::randomizeLengths (p, r);
        ++rhythmCounts[p.lanes[Lane::steps].length];
        for (int l = 1; l < mlx::numLanes; ++l)
        {
            EXPECT_TRUE (others.count (p.lanes[l].length)) << p.lanes[l].length;
            otherSeen.insert (p.lanes[l].length);
        }
        for (int l = 0; l < mlx::numLanes; ++l)
            EXPECT_TRUE (std::equal (std::begin (p.lanes[l].values), std::end (p.lanes[l].values),
                                     std::begin (before.lanes[l].values)));
    }
    EXPECT_EQ (otherSeen, others);
    // Must come before the lookups below: operator[] on a map adds a missing key and would change
    // the size.
    EXPECT_EQ (rhythmCounts.size(), 6u);
    for (const int len : { 7, 8, 12, 14, 15 })
        EXPECT_NEAR (rhythmCounts[len] / (double) rolls, 1.0 / 8.0, 0.025) << len;
    // 16 has three of the eight shares and the other five lengths one each: about 1500 of 4000
    // rolls against 500.
    EXPECT_NEAR (rhythmCounts[16] / (double) rolls, 3.0 / 8.0, 0.03);
}
