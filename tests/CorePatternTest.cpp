/*
 * Tests the lane table and the Pattern built on it, with eight lanes that each hold a length and
 * 32 step values. The table tests check clamped indexes, rounding to legal values and display
 * text. The pattern tests send patterns through toVar, patternToJson and fromVar and compare what
 * comes back. The repair tests share two helpers: parse loads text over a pattern that is not
 * blank, and isBlank tells whether anything but defaults remains.
 */
#include <gtest/gtest.h>

#include "core/Pattern.h"

#include <cmath>
#include <limits>

namespace Lane = mlx::Lane;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Loads over the default pattern, whose steps and length lanes differ from a blank one. A lane
// that fromVar left untouched there would make isBlank fail instead of passing unnoticed.
mlx::Pattern parse (const juce::String& json)
{
    mlx::Pattern p = mlx::defaultPattern();
    p.fromVar (juce::JSON::parse (json));
    return p;
}

// Compares all maxSteps values with a fresh Pattern, also those past the length, and needs length
// 16. The lane exceptLane is skipped; -1 matches no lane.
bool isBlank (const mlx::Pattern& p, int exceptLane = -1)
{
    mlx::Pattern blank;
    for (int l = 0; l < mlx::numLanes; ++l)
    {
        if (l == exceptLane)
            continue;
        if (p.lanes[l].length != 16)
            return false;
        for (int s = 0; s < mlx::maxSteps; ++s)
            if (p.lanes[l].values[s] != blank.lanes[l].values[s])
                return false;
    }
    return true;
}
} // namespace

TEST (LaneTable, IndexIsClampedAndRowsCarryTheirIds)
{
    // An index off either end gives the nearest row: -3 reads as 0 and 12 as 7.
    EXPECT_STREQ (mlx::laneInfo (-3).id, "steps");
    EXPECT_STREQ (mlx::laneInfo (12).id, "chance");
    const char* ids[] = { "steps", "length", "note", "velocity", "cutoff", "delay", "reverb", "chance" };
    for (int l = 0; l < 8; ++l)
        EXPECT_STREQ (mlx::laneInfo (l).id, ids[l]);
    EXPECT_EQ (mlx::laneInfo (Lane::reverb).colour.getARGB(), 0xFFA98BF5u);
}

TEST (LaneTable, LegalLaneValue)
{
    struct Case
    {
        int lane;
        float in, out;
    };
    // Lane 1 moves in quarters: 2.6 is 10.4 quarters and becomes 2.5, while 2.63 is 10.52 and
    // becomes 2.75. Lane 4 rounds halves away from zero, but 0.5 in lane 0 stays off. NaN gives
    // the lane's default, 100 for lane 5.
    const Case cases[] = {
        { 0, 0.5f, 0 },  { 0, 0.51f, 1 },   { 0, -4, 0 },     { 1, 0.1f, 0.25f }, { 1, 2.6f, 2.5f },
        { 1, 2.63f, 2.75f }, { 1, 99, 16 }, { 3, 0, 1 },      { 4, -2.5f, -3 },   { 4, 2.5f, 3 },
        { 5, kNaN, 100 }, { 2, 30, 24 },     { 7, -1, 0 },     { 6, 199.4f, 199 },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (mlx::legalLaneValue (c.lane, c.in), c.out) << c.lane << " " << c.in;
}

TEST (LaneTable, ValueText)
{
    struct Case
    {
        int lane;
        float value;
        const char* text;
    };
    // Lane 1 drops trailing zeros of the fraction, yet 10 must keep its own zero. Lanes 2 and 3
    // put a plus before positive values, not before 0.
    const Case cases[] = {
        { 1, 0.25f, "0.25" }, { 1, 0.5f, "0.5" }, { 1, 1.5f, "1.5" }, { 1, 2, "2" }, { 1, 4, "4" },
        { 1, 10, "10" },      { 1, 16, "16" },    { 1, 2.75f, "2.75" }, { 2, 0, "0" }, { 2, 7, "+7" },
        { 4, -12, "-12" },    { 3, 100, "+100" }, { 2, 2.5f, "+2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mlx::laneValueText (c.lane, c.value), juce::String (c.text)) << c.lane << " " << c.value;
}

TEST (Pattern, BlankAndDefault)
{
    mlx::Pattern blank;
    const float defaults[] = { 0, 1, 0, 100, 0, 100, 100, 100 };
    for (int l = 0; l < 8; ++l)
    {
        EXPECT_EQ (blank.lanes[l].length, 16);
        for (float v : blank.lanes[l].values)
            EXPECT_EQ (v, defaults[l]);
    }

    const auto def = mlx::defaultPattern();
    int sounding = 0;
    for (int s = 0; s < 32; ++s)
    {
        const bool on = (s == 2 || s == 6 || s == 10 || s == 14);
        EXPECT_EQ (def.lanes[Lane::steps].values[s], on ? 1.0f : 0.0f);
        EXPECT_EQ (def.lanes[Lane::length].values[s], 0.75f);
        sounding += on ? 1 : 0;
    }
    EXPECT_EQ (sounding, 4);
    EXPECT_FALSE (isBlank (def));
    for (int l = 2; l < 8; ++l)
        EXPECT_EQ (def.lanes[l].length, 16);
}

TEST (Pattern, JsonRoundTripKeepsValuesBeyondLength)
{
    mlx::Pattern p;
    for (int l = 0; l < 8; ++l)
    {
        // Gives the lengths 1, 6, 11, 16, 21, 26, 31 and 4, so steps past the length exist in each
        // lane and must survive too.
        p.lanes[l].length = 1 + (l * 5) % 32;
        for (int s = 0; s < 32; ++s)
        {
            const auto& info = mlx::laneInfo (l);
            // As 7 and 33 share no factor, the 32 steps of a lane get different fractions of its
            // range. Passing them through legalLaneValue first matters: fromVar would otherwise
            // change them and the exact comparison would fail.
            p.lanes[l].values[s] = mlx::legalLaneValue (l, info.min + (info.max - info.min) * (float) ((s * 7 + l) % 33) / 32.0f);
        }
    }
    const auto json = mlx::patternToJson (p);
    EXPECT_FALSE (json.containsChar ('\n'));
    EXPECT_TRUE (parse (json) == p);

    const mlx::Pattern blank;
    EXPECT_TRUE (parse (mlx::patternToJson (blank)) == blank);

    const auto obj = p.toVar();
    EXPECT_EQ (obj.getDynamicObject()->getProperties().size(), 8);
    EXPECT_EQ ((int) obj["note"]["len"], p.lanes[Lane::note].length);
    // All 32 values are written although the length of this lane is 11.
    EXPECT_EQ (obj["note"]["v"].size(), 32);
}

TEST (Pattern, FromVarRepairsWhatItCannotUse)
{
    // Only "note": length clamped to 32, a text gives the default, true counts 1.
    const auto noteOnly = parse (R"({"note":{"len":40,"v":[30,"x",true]}})");
    EXPECT_TRUE (isBlank (noteOnly, 2));
    EXPECT_EQ (noteOnly.lanes[Lane::note].length, 32);
    EXPECT_EQ (noteOnly.lanes[Lane::note].values[0], 24.0f);
    EXPECT_EQ (noteOnly.lanes[Lane::note].values[1], 0.0f);
    EXPECT_EQ (noteOnly.lanes[Lane::note].values[2], 1.0f);
    // Steps the array does not reach take the lane's default.
    for (int s = 3; s < 32; ++s)
        EXPECT_EQ (noteOnly.lanes[Lane::note].values[s], 0.0f);

    // A fractional length is cut, not rounded: 7.9 gives 7. A length given as text counts as
    // absent and leaves 16, while the number 0 is raised to 1.
    const auto truncated = parse (R"({"velocity":{"len":7.9}})");
    EXPECT_EQ (truncated.lanes[Lane::velocity].length, 7);
    EXPECT_EQ (truncated.lanes[Lane::velocity].values[0], 100.0f);
    EXPECT_EQ (parse (R"({"velocity":{"len":"7"}})").lanes[Lane::velocity].length, 16);
    EXPECT_EQ (parse (R"({"velocity":{"len":0}})").lanes[Lane::velocity].length, 1);

    // Input with no usable lane still resets the pattern to blank. Keys are case-sensitive, so
    // "Steps" is not "steps", and a lane that is an array or a text is passed over.
    for (const char* text : { "[1,2,3]", "42", "", "nonsense", R"({"Steps":{"len":4,"v":[1,1,1,1]}})",
                              R"({"steps":[1,1],"length":"x"})" })
        EXPECT_TRUE (isBlank (parse (text))) << text;

    // Elements beyond 32 are ignored; objects and nulls inside "v" give defaults.
    juce::String many ("{\"chance\":{\"len\":32,\"v\":[{},null,[1]");
    // With the three unusable elements in front this makes 43, so index 31 is the last one kept
    // and holds a 5.
    for (int i = 0; i < 40; ++i)
        many << ",5";
    many << "]}}";
    const auto longArray = parse (many);
    EXPECT_EQ (longArray.lanes[Lane::chance].values[0], 100.0f);
    EXPECT_EQ (longArray.lanes[Lane::chance].values[1], 100.0f);
    EXPECT_EQ (longArray.lanes[Lane::chance].values[2], 100.0f);
    EXPECT_EQ (longArray.lanes[Lane::chance].values[31], 5.0f);
}

TEST (Pattern, HugeAndNonFiniteLengthsAreClampedSafely)
{
    // These lengths do not fit an int, so they have to be limited before the conversion, which
    // would be undefined in C++.
    EXPECT_EQ (parse (R"({"cutoff":{"len":1e10}})").lanes[Lane::cutoff].length, 32);
    EXPECT_EQ (parse (R"({"cutoff":{"len":-1e300}})").lanes[Lane::cutoff].length, 1);

    // JSON has no notation for infinity or NaN, so these objects are built by hand. Only the range
    // 1 to 32 is required of the result.
    for (const double len : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), 9.2e18 })
    {
        // The var made from this raw pointer takes a counted reference and frees the object with
        // the last one.
        auto* lane = new juce::DynamicObject();
        lane->setProperty ("len", len);
        auto* root = new juce::DynamicObject();
        root->setProperty ("cutoff", juce::var (lane));
        mlx::Pattern p;
        p.fromVar (juce::var (root));
        EXPECT_GE (p.lanes[Lane::cutoff].length, 1) << len;
        EXPECT_LE (p.lanes[Lane::cutoff].length, 32) << len;
    }

    auto* lane = new juce::DynamicObject();
    juce::Array<juce::var> v;
    v.add (std::numeric_limits<double>::quiet_NaN());
    v.add (std::numeric_limits<double>::infinity());
    lane->setProperty ("v", v);
    auto* root = new juce::DynamicObject();
    root->setProperty ("delay", juce::var (lane));
    mlx::Pattern p;
    p.fromVar (juce::var (root));
    // Infinity is treated like NaN and gives the default, 100.
    EXPECT_EQ (p.lanes[Lane::delay].values[0], 100.0f);
    EXPECT_EQ (p.lanes[Lane::delay].values[1], 100.0f);
}
