/*
 * Checks the preset list from three sides: the built-in bank as parsed, the raw JSON text behind
 * it, and the user's files on disk. The names and categories written out here are the expected
 * result, so a change to the bank has to be made here too. The parser is also fed a small made-up
 * bank to pin how odd values are converted. The tests with user files run on the data folder
 * fixture, write files below the presets folder and then compare the keys and order of the
 * combined list.
 */
#include "BinaryData.h"
#include "core/Chords.h"
#include "presets/PresetList.h"
#include "support/DataFolderFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace Lane = mlx::Lane;

namespace
{
// Positions in PresetInfo::values, which must agree with the order of mlx::specs(). Inserting or
// moving a parameter there shifts these numbers, and also the bare 28 and 40 used further down.
constexpr int chord = 0, source = 11, filterType = 17, cutoff = 18, glide = 8, fat = 53, seqOn = 47,
              echoTime = 31, volume = 51, voicing = 1;

// Expected category by preset name. The six lists hold 30, 25, 20, 15, 20 and 12 names, which
// gives the 122 that the tests count.
const std::map<juce::String, juce::String>& bankNames()
{
    static const std::map<juce::String, juce::String> names = [] {
        const std::pair<const char*, const char*> lists[] {
            { "Dub Techno", "Breathing Plate, Chrome Signal, Cinder Ripple, Cloudy Subway Plate, Dirty Lo-Fi Tape, Drifting Station, Dusky Delay, Early Warehouse Tunnel, Faded Room, Fading Plate, Falling Warehouse Harbour, Golden Ripple, Light Ripple, Lost Drift, Lush Harbour Current, Mellow Current, Narrow Ripple, Ochre Wave, Round Detroit Plate, Secret Station, Silk Wave, Sober Wave, Spinning Shelter, Stark Signal, Stretched Shelter, Submerged Plate, Tape Rooftop Drift, Vintage Transmission, Wandering Pressing, Wooden Current" },
            { "Deep House", "Amber Journey, Analogue Hour, Bare Memory, Chrome Terrace, Dawning Groove, Early Promise, Found Feeling, Hushed Afterhours Glow, Jade Lounge, Light Moment, Lonely Evening, Plush Garden, Pulsing Keys, Quiet Window, Ringing Midnight Soul, Sandy Evening, Secret Moment, Singing Afterhours Corner, Stark Groove, Teal Keys, Tidal Groove, Twilight Afterhours Garden, Velvet Sunrise, Washed Balcony, Weightless Story" },
            { "Minimal", "Analogue Spark, Bare Seed, Drifting Trace, Early Crumb, Echoing Crumb, Elastic Needle, Floating Crumb, Folded Seed, Golden Pebble, Layered Chip, Liquid Shard, Ochre Tick, Open Click, Sandy Click, Shadowed Berlin Shard, Sharp Pebble, Silver Basement Shard, Static Needle, Twilight Fleck, Woven Tick" },
            { "Techno", "Bleached Circuit, Blunt Pressure, Blurred Reactor, Chrome Factory, Cinder Furnace, Clouded Engine, Drifting Pressure, Ivory Subway Motor, Lonely System, Lush Conveyor, Narrow Reactor, Open Pylon, Sandy Factory, Slow Pylon, Wide System" },
            { "Long Chords", "Amber Rooftop Glacier, Brass Expanse, Crisp Dusk, Folded Detroit Mirage, Humming Glacier, Hushed Nebula, Jade Sky, Light Glacier, Magnetic Expanse, Mirrored Glacier, Ringing Field, Rolling Bloom, Rubber Aurora, Sacred Field, Secret Expanse, Spinning Cloud, Stark Lake, Steel Expanse, Tilted Sky, Wistful Glacier" },
            { "Chicago", "Amber Berlin Groove, Ancient Jack, Bare Basement, Burnt Block, Dawning Warehouse Steps, Drifting Block, Indigo Groove, Lonely Jack, Lost Track, Nocturnal Groove, Stormy Juke, Velvet Track" },
        };
        std::map<juce::String, juce::String> m;
        // Splitting at commas leaves a leading blank on the names after the first, hence the trim.
        // A name put into two lists would keep only the later category, so names have to be unique
        // across the whole bank.
        for (const auto& [category, list] : lists)
            for (const auto& name : juce::StringArray::fromTokens (list, ",", ""))
                m[name.trim()] = category;
        return m;
    }();
    return names;
}

juce::String bankText()
{
    // The embedded data comes with its own size, which bounds the read, and is decoded as UTF-8.
    return juce::String::fromUTF8 (BinaryData::factory_presets_json, BinaryData::factory_presets_jsonSize);
}

// Gives the first entry with exactly this name, or null. The pointer aims into the caller's list,
// so it is good only while that list lives unchanged.
const mlx::PresetInfo* find (const std::vector<mlx::PresetInfo>& list, const juce::String& name)
{
    for (const auto& p : list)
        if (p.name == name)
            return &p;
    return nullptr;
}

using UserListTest = DataFolderTest;
} // namespace

TEST (FactoryBank, HoldsTheNamedPresetsInListOrder)
{
    const auto& list = mlx::factoryPresets();
    ASSERT_EQ (list.size(), 122u);
    EXPECT_EQ (list.front().name, "Breathing Plate");
    EXPECT_EQ (list.front().category, "Dub Techno");
    EXPECT_EQ (list.back().name, "Velvet Track");
    EXPECT_EQ (list.back().category, "Chicago");

    std::set<juce::String> seen;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& p = list[i];
        // Stops the test on an unknown name, because at() on the next line would throw for it.
        // Together with the uniqueness check and the count of 122, this proves that no expected
        // name is absent.
        ASSERT_EQ (bankNames().count (p.name), 1u) << p.name;
        EXPECT_EQ (p.category, bankNames().at (p.name)) << p.name;
        EXPECT_EQ (p.key, "factory:" + p.name);
        EXPECT_TRUE (p.isFactory);
        EXPECT_TRUE (seen.insert (p.name).second) << p.name;
        // Names are ordered only within a category. Where the category changes the alphabet starts
        // again, as after "Wooden Current", the last of Dub Techno, so such neighbours are not
        // compared.
        if (i > 0 && list[i - 1].category == p.category)
            EXPECT_LT (list[i - 1].name.compareNatural (p.name), 0);
    }
    EXPECT_EQ (mlx::listPresets().size(), 122u); // no user files
}

TEST (FactoryBank, GoldenRippleAsGiven)
{
    const auto* p = find (mlx::factoryPresets(), "Golden Ripple");
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->values[chord], 7.0f); // "m(add9)" by its short name
    EXPECT_EQ (p->values[source], 3.0f);
    EXPECT_EQ (p->values[filterType], 1.0f);
    EXPECT_EQ (p->values[cutoff], 1497.0f);
    EXPECT_EQ (p->values[fat], 0.0f);
    EXPECT_EQ (p->values[glide], 0.0f);
    // A decimal such as 1.7 has no exact binary form, so it gets a small tolerance, while the
    // whole numbers around it are compared exactly.
    EXPECT_NEAR (p->values[volume], 1.7f, 1e-5f);
    EXPECT_EQ (p->values[echoTime], 2.0f); // "1/8"

    const auto& lanes = p->pattern.lanes;
    EXPECT_EQ (lanes[Lane::steps].length, 16);
    const float steps[] { 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0 };
    const float cutoffCycle[] { 0, 3, 7, 12, 7, 3, 0, -4, -8 };
    const float reverbCycle[] { 100, 140, 85, 120, 95 };
    // Walks all 32 stored values, not just those within each lane's length, so what lies beyond
    // the length is pinned as well.
    for (int s = 0; s < 32; ++s)
    {
        // The expected array has 16 entries; the test on s keeps the index inside it and expects
        // silence from step 16 on.
        EXPECT_EQ (lanes[Lane::steps].values[s], s < 16 ? steps[s] : 0.0f);
        EXPECT_EQ (lanes[Lane::length].values[s], 0.75f);
        // The softer hit and its lower chance sit on step 1 alone and do not come back at step 17.
        EXPECT_EQ (lanes[Lane::velocity].values[s], s == 1 ? 66.0f : 104.0f);
        // Shorter cycles are written out over the full 32 values: step 9 starts again at 0, and
        // step 31 holds entry 31 % 9 = 4, which is 7. The delay lane peaks at steps 9, 19 and 29
        // in the same way.
        EXPECT_EQ (lanes[Lane::cutoff].values[s], cutoffCycle[s % 9]);
        EXPECT_EQ (lanes[Lane::delay].values[s], s % 10 == 9 ? 200.0f : 100.0f);
        EXPECT_EQ (lanes[Lane::reverb].values[s], reverbCycle[s % 5]);
        EXPECT_EQ (lanes[Lane::chance].values[s], s == 1 ? 50.0f : 100.0f);
    }
    EXPECT_EQ (lanes[Lane::note].length, 1);
    EXPECT_EQ (lanes[Lane::cutoff].length, 9);
    EXPECT_EQ (lanes[Lane::delay].length, 10);
    EXPECT_EQ (lanes[Lane::reverb].length, 5);
}

// The bank text itself: only the ids a preset may set, values already legal and on
// their grid, choices as texts, every lane complete.
TEST (FactoryBank, TextUsesOnlyLegalFormsAndCompleteLanes)
{
    // Ids that no preset in the bank may set. One of them appearing in the text fails here even
    // when its value is legal.
    const std::set<juce::String> never { "inversion", "octave", "play_mode", "glide", "velocity", "root_note",
                                         "noise", "pump_rate", "seq_trigger", "fat", "space_vintage" };
    const auto root = juce::JSON::parse (bankText());
    const auto* presets = root.getProperty ("presets", {}).getArray();
    ASSERT_NE (presets, nullptr);
    ASSERT_EQ (presets->size(), 122);

    std::set<juce::String> used;
    for (const auto& preset : *presets)
    {
        const auto name = preset.getProperty ("name", {}).toString();
        auto* params = preset.getProperty ("params", {}).getDynamicObject();
        ASSERT_NE (params, nullptr) << name;
        for (const auto& member : params->getProperties())
        {
            const auto id = member.name.toString();
            // A negative index means the id is unknown. It has to stop the test before being used
            // to look up the spec.
            const int index = mlx::indexOf (id);
            ASSERT_GE (index, 0) << name << " " << id;
            EXPECT_EQ (never.count (id), 0u) << name << " " << id;
            used.insert (id);

            const auto& spec = mlx::specs()[(size_t) index];
            const auto& v = member.value;
            if (spec.kind == mlx::ParamKind::Choice)
            {
                ASSERT_TRUE (v.isString()) << name << " " << id;
                // A choice must be written as one of the spec's own texts; the chord alone may
                // also use a chord type's short name, such as "m(add9)".
                bool known = spec.choices.contains (v.toString());
                if (index == chord)
                    for (const auto& c : mlx::chordTypes())
                        known = known || v.toString() == c.shortName;
                EXPECT_TRUE (known) << name << " " << id << " " << v.toString();
            }
            else
            {
                ASSERT_TRUE (v.isInt() || v.isDouble()) << name << " " << id;
                // A legal value comes back unchanged from legalValue. The tolerance covers only
                // the trip from double to float, so a value off its grid, such as 7.77 on a 0.1
                // grid, still fails.
                EXPECT_NEAR ((double) mlx::legalValue (index, (float) (double) v), (double) v, 1e-4) << name << " " << id;
            }
        }

        const auto& pattern = preset.getProperty ("pattern", {});
        for (int l = 0; l < mlx::numLanes; ++l)
        {
            const auto& lane = pattern.getProperty (mlx::laneInfo (l).id, {});
            // A lane without "len" reads as 0, which the range check below turns into a failure.
            const int len = lane.getProperty ("len", 0);
            const auto* values = lane.getProperty ("v", {}).getArray();
            ASSERT_NE (values, nullptr) << name << " " << l;
            // The size is asserted first because the loop below takes 32 elements by reference.
            ASSERT_EQ (values->size(), 32) << name << " " << l;
            EXPECT_TRUE (len >= 1 && len <= 32) << name << " " << l;
            for (int s = 0; s < 32; ++s)
            {
                const float x = (float) (double) values->getReference (s);
                EXPECT_EQ (mlx::legalLaneValue (l, x), x) << name << " lane " << l;
                // Steps past the lane's length must be off in the text, so no hidden hits would
                // appear if the lane were lengthened.
                if (l == Lane::steps && s >= len)
                    EXPECT_EQ (x, 0.0f) << name;
            }
        }
    }
    // Number of different ids set across the whole bank. It changes when a preset starts using a
    // new parameter, or when the last use of one goes.
    EXPECT_EQ (used.size(), 44u);
}

TEST (FactoryBank, ConvertsEveryValueForm)
{
    // Each member tries another form: padded text, a number with a unit, a boolean, null, unknown
    // text, an unknown id and a repeated key. The patterns are an array, absent, or an object with
    // a single short lane.
    const auto list = mlx::parseFactoryBank (R"({"presets": [
        {"name": "B", "category": "Minimal", "params": {
            "chord": "maj", "voicing": 99, "seq_on": " On ", "cutoff": true, "volume": "3.44dB",
            "source": "nothing", "filter_type": "band", "echo_time": null, "drive": 12, "drive": 40,
            "nonsense": 5, "space_decay": 7.77, "fat": false}, "pattern": [1, 2]},
        {"name": "A", "category": "House"},
        {"category": "Techno"},
        {"name": "C", "params": {"chord": "M7", "seq_on": "yes"}, "pattern": {"note": {"len": 3, "v": [5]}}}
    ]})");
    // Four entries go in and three come out: the one without a name is dropped, while odd values
    // and the unknown id do not cost "B" its place.
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[0].name, "B"); // Minimal before Other
    EXPECT_EQ (list[1].name, "A");
    // "House" is not a known category, so it falls into "Other", as does "C", which names none.
    EXPECT_EQ (list[1].category, "Other");
    EXPECT_EQ (list[2].category, "Other");

    const auto defaults = mlx::defaultValues();
    const auto& b = list[0].values;
    EXPECT_EQ (b[chord], 18.0f);     // the plain major triad
    EXPECT_EQ (b[voicing], 4.0f);    // clamped
    EXPECT_EQ (b[seqOn], 1.0f);
    EXPECT_EQ (b[cutoff], 30.0f);    // true is 1, made legal like any number
    // The number is read from the front of "3.44dB" and then put on the 0.1 grid, giving 3.4.
    EXPECT_NEAR (b[volume], 3.4f, 1e-5f);
    // Text that matches no choice leaves the default in place, as null does for the echo time.
    EXPECT_EQ (b[source], defaults[source]);
    EXPECT_EQ (b[filterType], 2.0f);
    EXPECT_EQ (b[echoTime], defaults[echoTime]);
    EXPECT_EQ (b[28], 40.0f);        // a later member overrides
    EXPECT_NEAR (b[40], 7.8f, 1e-5f);   // space decay on its 0.1 grid
    EXPECT_EQ (list[0].pattern, mlx::defaultPattern()); // not an object
    EXPECT_EQ (list[1].pattern, mlx::defaultPattern());

    const auto& c = list[2];
    EXPECT_EQ (c.values[chord], defaults[chord]); // short names are exact
    EXPECT_EQ (c.values[seqOn], 0.0f);
    EXPECT_EQ (c.pattern.lanes[Lane::note].length, 3);
    EXPECT_EQ (c.pattern.lanes[Lane::note].values[0], 5.0f);
    EXPECT_EQ (c.pattern.lanes[Lane::steps].values[2], 0.0f); // blank, not default

    // Broken JSON, and a "presets" that is not an array, both give an empty list.
    EXPECT_TRUE (mlx::parseFactoryBank ("{oops").empty());
    EXPECT_TRUE (mlx::parseFactoryBank ("{\"presets\": 3}").empty());
}

TEST_F (UserListTest, UserFilesFollowTheFactoryInCategoryAndNaturalOrder)
{
    const auto presets = mlx::presetsFolder();
    // Ten files, eight of them presets: the text file and the hidden temporary file must be passed
    // over. The content is just "x", so listing cannot depend on what a file holds.
    for (const auto* path : { "Loose.mlxpreset", "Techno/Old/Deep.mlxpreset", "techno/Lower.mlxpreset",
                              "Techno/Track 10.mlxpreset", "Techno/Track 2.mlxpreset", "Techno/Banana.mlxpreset",
                              "Techno/apple.mlxpreset", "Dub Techno/Zed.mlxpreset", "Techno/notes.txt",
                              "Techno/.Warm.mlxpreset-1a2b3c4d.tmp" })
        writeText (presets.getChildFile (path), "x");

    const auto list = mlx::listPresets();
    ASSERT_EQ (list.size(), 122u + 8u);
    EXPECT_EQ (list[121].name, "Velvet Track");

    std::vector<juce::String> keys;
    for (size_t i = 122; i < list.size(); ++i)
    {
        EXPECT_FALSE (list[i].isFactory);
        keys.push_back (list[i].key);
    }
    // Categories come in the factory's order, then names in natural order: "apple" before
    // "Banana", and "Track 2" before "Track 10". "Deep", "Loose" and "Lower" are sorted together
    // under "Other" although they come from different folders.
    const std::vector<juce::String> expected { "user:Dub Techno/Zed.mlxpreset", "user:Techno/apple.mlxpreset",
                                               "user:Techno/Banana.mlxpreset", "user:Techno/Track 2.mlxpreset",
                                               "user:Techno/Track 10.mlxpreset", "user:Techno/Old/Deep.mlxpreset",
                                               "user:Loose.mlxpreset", "user:techno/Lower.mlxpreset" };
    EXPECT_EQ (keys, expected);

    const auto* loose = find (list, "Loose");
    ASSERT_NE (loose, nullptr);
    EXPECT_EQ (loose->category, "Other");
    EXPECT_EQ (loose->file, presets.getChildFile ("Loose.mlxpreset"));
    EXPECT_EQ (find (list, "Track 2")->category, "Techno");
    // Only a file directly inside a folder spelled exactly like a category belongs to it, so
    // neither "Techno/Old" nor "techno" counts. The lower-case folder needs a file system that
    // tells case apart.
    EXPECT_EQ (find (list, "Deep")->category, "Other");
    EXPECT_EQ (find (list, "Lower")->category, "Other");
}

TEST_F (UserListTest, ScanSurvivesSymbolicLinkCycles)
{
    const auto presets = mlx::presetsFolder();
    writeText (presets.getChildFile ("Techno/A.mlxpreset"), "x");
    presets.getChildFile ("Techno/Inner").createDirectory();
    // The links are made inside "Inner", which therefore has to exist first. They lead back to the
    // presets folder, to "Techno" and, by a relative path, to "Inner" itself, so a scan following
    // them blindly would never end.
    ASSERT_TRUE (presets.createSymbolicLink (presets.getChildFile ("Techno/Inner/up"), true));
    ASSERT_TRUE (presets.getChildFile ("Techno").createSymbolicLink (presets.getChildFile ("Techno/Inner/back"), true));
    ASSERT_TRUE (juce::File::createSymbolicLink (presets.getChildFile ("Techno/Inner/rel"), "../Inner", true));

    const auto list = mlx::listPresets();
    // One user file on top of the 122, although the links offer endless other paths to it; its key
    // is the direct path.
    ASSERT_EQ (list.size(), 123u);
    EXPECT_EQ (list.back().key, "user:Techno/A.mlxpreset");
}

// Each genre keeps what makes it that genre, whatever a name adds to the sound.
TEST (FactoryBank, EachCategoryKeepsItsCharacter)
{
    // The id must exist: a negative index turned into size_t would read far outside the values.
    auto value = [] (const mlx::PresetInfo& p, const char* id) { return p.values[(size_t) mlx::indexOf (id)]; };
    auto text = [&] (const mlx::PresetInfo& p, const char* id) {
        return mlx::specs()[(size_t) mlx::indexOf (id)].choices[juce::roundToInt (value (p, id))];
    };
    auto chordType = [] (const mlx::PresetInfo& p) { return mlx::chordTypes()[(size_t) juce::roundToInt (p.values[chord])]; };
    // Intervals are semitones above the root: 14 is the ninth, 17 the eleventh and 18 the raised
    // eleventh. Only the first count entries belong to the chord.
    auto hasNinthOrEleventh = [] (const mlx::ChordType& c) {
        for (int i = 0; i < c.count; ++i)
            if (c.intervals[i] == 14 || c.intervals[i] == 17 || c.intervals[i] == 18)
                return true;
        return false;
    };
    // Share of the active steps that are on. Five hits in 16 steps give 0.3125, too sparse for
    // Minimal's limit of 0.4, which takes seven (0.4375). The length must be at least 1, which the
    // bank text test checks.
    auto density = [] (const mlx::PresetInfo& p) {
        const auto& steps = p.pattern.lanes[Lane::steps];
        int hits = 0;
        for (int s = 0; s < steps.length; ++s)
            hits += steps.values[s] > 0.5f ? 1 : 0;
        return (float) hits / (float) steps.length;
    };

    // A category without a branch here passes unchecked, so a new one needs its own limits added.
    for (const auto& p : mlx::factoryPresets())
    {
        const auto& c = p.category;
        const auto& n = p.name;
        if (c == "Dub Techno")
        {
            const auto family = chordType (p).family;
            EXPECT_TRUE (family == mlx::Family::Minor || family == mlx::Family::Dub) << n;
            EXPECT_GE (value (p, "echo_send"), 30.0f) << n;
            EXPECT_GE (value (p, "space_send"), 20.0f) << n;
        }
        else if (c == "Deep House")
        {
            EXPECT_TRUE (text (p, "source") == "KEYS" || text (p, "source") == "ORGAN" || text (p, "source") == "ANALOG") << n;
            EXPECT_TRUE (hasNinthOrEleventh (chordType (p))) << n << " " << chordType (p).shortName;
        }
        else if (c == "Minimal")
        {
            EXPECT_LE (value (p, "decay"), 300.0f) << n;
            EXPECT_LE (value (p, "space_send"), 20.0f) << n;
            EXPECT_EQ (value (p, "seq_on"), 1.0f) << n;
            EXPECT_GE (density (p), 0.4f) << n;
        }
        else if (c == "Techno")
        {
            EXPECT_GE (value (p, "drive"), 40.0f) << n;
            EXPECT_GE (value (p, "pump"), 25.0f) << n;
            EXPECT_LE (value (p, "cutoff"), 2500.0f) << n;
        }
        else if (c == "Long Chords")
        {
            EXPECT_GE (value (p, "attack"), 300.0f) << n;
            EXPECT_GE (value (p, "release"), 2000.0f) << n;
            EXPECT_GE (value (p, "space_decay"), 8.0f) << n;
        }
        else if (c == "Chicago")
        {
            EXPECT_TRUE (text (p, "source") == "ORGAN" || text (p, "source") == "KEYS") << n;
            EXPECT_GE (value (p, "swing"), 20.0f) << n;
            EXPECT_EQ (value (p, "seq_on"), 1.0f) << n;
        }
    }
}
