/*
 * Checks how the processor saves and restores its state: XML text in a binary wrapper that holds
 * the parameter values, the preset's name and key, the pattern and the tree's own properties.
 * Tests either save the processor that the fixture has filled, or wrap hand-written XML, and pass
 * the block to setStateInformation. A refused block must leave the processor as it was. An
 * accepted one also resets what it leaves out, using fallbacks for missing or unreadable parts.
 */
#include "engine/PluginProcessor.h"
#include "support/DataFolderFixture.h"

#include <gtest/gtest.h>

namespace Lane = mlx::Lane;

namespace
{
// Positions in the array of values, written as numbers, so they must follow any change in the
// order of the parameters. cutoff here is a parameter, while Lane::cutoff picks a lane of the
// pattern.
constexpr int cutoff = 18, filterType = 17, filterCharacter = 52, chord = 0, source = 11, volume = 51;

// Builds the layout JUCE uses for XML state: magic number, length, UTF-8 text, closing zero.
// writeInt is little-endian, so 0x21324356 is stored as 56 43 32 21, which reads "VC2!". The
// length written here counts the zero: "<MARLOCK/>" has 10 bytes, so 11 is stored and the block is
// 19 bytes long.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8() + 1);
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    // The stream grows the block in larger steps, and flush trims it to the bytes written.
    out.flush();
    return block;
}

void restore (MarlockProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The value goes in without escaping, so it must not hold quotes or markup.
juce::String param (const char* id, const juce::String& value)
{
    return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

// Registers itself for its whole life, so it must be declared after the owner of the broadcaster
// and be destroyed before it.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { b.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    // Delivers waiting messages at once, so that no message loop is needed. The result is the
    // total since count was last zero, not since the last flush.
    int flush()
    {
        broadcaster.dispatchPendingMessages();
        return count;
    }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// Restored state with a preset record and non-default values, as a host would keep it.
struct StateFixture : ::testing::Test
{
    MarlockProcessor proc;

    void SetUp() override
    {
        proc.setParam (cutoff, 777.0f);
        proc.setParam (chord, 12.0f);
        proc.setParam (volume, -4.3f);
        proc.setParam (filterCharacter, 2.0f);
        auto p = mlx::defaultPattern();
        p.lanes[Lane::steps].values[5] = 1.0f;
        // With length 7, index 6 is the last step in use, so the -9 below lies inside the lane.
        p.lanes[Lane::cutoff].length = 7;
        p.lanes[Lane::cutoff].values[6] = -9.0f;
        proc.setPattern (p);
        proc.presetName = "Night Bus";
        proc.presetKey = "user:Techno/Night Bus.mlxpreset";
    }

    juce::MemoryBlock saved()
    {
        juce::MemoryBlock block;
        proc.getStateInformation (block);
        return block;
    }
};
} // namespace

TEST (ProcessorStartup, StartsOnGoldenRipple)
{
    MarlockProcessor proc;
    // These are the preset's own values, not fallbacks: cutoff is 1497 here, against the 1400 that
    // a non-finite value gives.
    const auto v = proc.currentValues();
    EXPECT_EQ (v[chord], 7.0f);
    EXPECT_EQ (v[source], 3.0f);
    EXPECT_EQ (v[filterType], 1.0f);
    EXPECT_NEAR (v[cutoff], 1497.0f, 0.01f);
    EXPECT_EQ (proc.presetName, "Golden Ripple");
    EXPECT_EQ (proc.presetKey, "factory:Golden Ripple");
    EXPECT_EQ (proc.pattern.lanes[Lane::cutoff].length, 9);
    EXPECT_FALSE (proc.soundChangedSincePreset());
}

TEST_F (StateFixture, RoundTripRestoresValuesNameKeyAndPattern)
{
    const auto block = saved();
    const auto* bytes = static_cast<const char*> (block.getData());
    // Eight bytes of header and the closing zero make nine, so the text starts at byte 8 and is
    // size - 9 long. This check keeps that length above zero.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    const auto xml = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (xml.startsWith ("<?xml"));
    EXPECT_TRUE (xml.contains ("version=\"1.0.2\""));

    const auto values = proc.currentValues();
    const auto pattern = proc.pattern;

    // A new processor starts on its factory preset, so the values matched below must have come
    // from the block.
    MarlockProcessor other;
    ChangeCounter changes (other.patternBroadcaster);
    restore (other, block);
    expectValuesNear (other.currentValues(), values);
    EXPECT_EQ (other.pattern, pattern);
    EXPECT_EQ (other.presetName, "Night Bus");
    EXPECT_EQ (other.presetKey, "user:Techno/Night Bus.mlxpreset");
    // The restored values become the reference, so a reopened project does not count as changed.
    EXPECT_EQ (other.presetValues, other.currentValues());
    EXPECT_FALSE (other.soundChangedSincePreset());
    EXPECT_GE (changes.flush(), 1);
}

TEST_F (StateFixture, RejectedBlocksChangeNothing)
{
    const auto before = proc.currentValues();
    // This block would be accepted and would set cutoff to 100 and the name to X, so any part of
    // it that gets through shows up.
    const auto valid = wrap ("<?xml version=\"1.0\"?><MARLOCK presetName=\"X\">" + param ("cutoff", "100") + "</MARLOCK>");

    // 8 * 1024 * 1024 + 1 bytes. The valid block lies at the front with zeros after it, so only
    // the size can be the reason for refusal.
    juce::MemoryBlock oversize (8388609, true);
    std::memcpy (oversize.getData(), valid.getData(), valid.getSize());

    const juce::String deep = "<MARLOCK presetName=\"X\">" + nestedXml (17, "E") + "</MARLOCK>";
    // The first case is a header without text. In the case without a wrapper, 26 counts the 25
    // characters and the literal's closing zero.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "8 bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "8 MiB + 1", oversize },
        { "other root", wrap ("<MLX_PRESET presetName=\"X\">" + param ("cutoff", "100") + "</MLX_PRESET>") },
        { "not XML", wrap ("MARLOCK presetName=X") },
        { "no wrapper", juce::MemoryBlock ("<MARLOCK presetName=\"X\"/>", 26) },
        { "17 levels", wrap (deep) },
        { "entity declaration", wrap ("<!DOCTYPE MARLOCK [<!ENTITY n \"X\">]><MARLOCK presetName=\"&n;\"/>") },
    };

    ChangeCounter changes (proc.patternBroadcaster);
    // Clears whatever the set-up may have left waiting, so that a count of 0 below means the
    // refused blocks announced nothing.
    changes.flush();
    changes.count = 0;
    for (const auto& [what, block] : cases)
    {
        restore (proc, block);
        EXPECT_EQ (proc.currentValues(), before) << what;
        EXPECT_EQ (proc.presetName, "Night Bus") << what;
    }
    proc.setStateInformation (nullptr, 100);
    EXPECT_EQ (changes.flush(), 0);

    // A negative stored length is refused too.
    auto negative = valid;
    // Bytes 4 to 7 hold the length with the lowest byte first, so 0x80 in byte 7 sets the sign
    // bit.
    static_cast<char*> (negative.getData())[7] = (char) 0x80;
    restore (proc, negative);
    EXPECT_EQ (proc.presetName, "Night Bus");
}

TEST_F (StateFixture, LowerCaseRootIsAcceptedAndMissingPartsTakeFallbacks)
{
    // filter_character is left out, so it follows from filter_type: type 0 gives 1 here and type 2
    // gives 3 further down.
    restore (proc, wrap ("<marlock>" + param ("filter_type", "0") + "</marlock>"));
    EXPECT_EQ (proc.presetName, "Init");
    EXPECT_EQ (proc.presetKey, "");
    // A state without a pattern gets the default one, unlike a state whose pattern cannot be read.
    EXPECT_EQ (proc.pattern, mlx::defaultPattern());
    const auto defaults = mlx::defaultValues();
    auto v = proc.currentValues();
    EXPECT_EQ (v[cutoff], defaults[cutoff]); // missing, not left at 777
    EXPECT_EQ (v[chord], defaults[chord]);
    EXPECT_EQ (v[filterCharacter], 1.0f); // LP 24 gives LADDER
    EXPECT_FALSE (proc.soundChangedSincePreset());

    restore (proc, wrap ("<MARLOCK presetName=\"A\" pattern=\"{oops\">" + param ("filter_type", "2") + "</MARLOCK>"));
    EXPECT_EQ (proc.currentValues()[filterCharacter], 3.0f); // BAND gives VINTAGE
    EXPECT_EQ (proc.pattern, mlx::Pattern()); // unreadable pattern: blank
    EXPECT_EQ (proc.presetName, "A");

    // No PARAM children at all: every parameter at its default, character from LP 24.
    proc.setParam (filterType, 3.0f);
    // filter_type stood at 3 until now. The character must follow the type that the restore puts
    // in place, not the one before it.
    restore (proc, wrap ("<MARLOCK/>"));
    auto expected = defaults;
    expected[filterCharacter] = 1.0f;
    expectValuesNear (proc.currentValues(), expected);
}

TEST_F (StateFixture, NonFiniteValuesTakeTheirFallbacks)
{
    // The first child is fine; the framework applies the later duplicate, which is not.
    restore (proc, wrap ("<MARLOCK>" + param ("cutoff", "900") + param ("volume", "inf") + param ("filter_type", "1")
                         + param ("filter_character", "2") + param ("filter_character", "nan") + param ("cutoff", "nan")
                         + "</MARLOCK>"));
    const auto v = proc.currentValues();
    for (const float x : v)
        EXPECT_TRUE (std::isfinite (x));
    // cutoff goes from 900 to nan and ends at 1400, and volume falls from inf to 0.
    // filter_character goes from 2 to nan and takes 3, the value that filter_type 1 leads to.
    EXPECT_EQ (v[cutoff], 1400.0f);
    EXPECT_EQ (v[volume], 0.0f);
    EXPECT_EQ (v[filterCharacter], 3.0f);
}

TEST_F (StateFixture, TreePropertiesTravelWithTheState)
{
    // This property sits on the root of the tree and not in a PARAM child, so saving the
    // parameters alone would lose it.
    proc.apvts.state.setProperty ("uiScale", 1.25, nullptr);
    const auto block = saved();
    MarlockProcessor other;
    restore (other, block);
    EXPECT_EQ ((double) other.apvts.state.getProperty ("uiScale"), 1.25);
}

TEST_F (StateFixture, NonFiniteDuplicateIsNotSavedAgain)
{
    // The first child is not a number: the parameter takes its fallback. The user then
    // sets 5000 Hz, and every later save and restore must keep it.
    restore (proc, wrap ("<MARLOCK>" + param ("cutoff", "nan") + param ("cutoff", "5000") + "</MARLOCK>"));
    // The finite 5000 comes last and still does not win: one non-finite duplicate is enough for
    // the fallback.
    EXPECT_EQ (proc.currentValues()[cutoff], 1400.0f);

    proc.setParam (cutoff, 5000.0f);
    // The second round saves a state that was itself restored, which would bring out a stale child
    // that survived the first.
    for (int round = 0; round < 2; ++round)
    {
        restore (proc, saved());
        EXPECT_EQ (proc.currentValues()[cutoff], 5000.0f) << "round " << round;
    }
}

TEST_F (StateFixture, RestoredTreeHoldsOneChildPerParameterWithItsValue)
{
    // The entry with EXTRA must stay last, because the checks after the loop read the tree it
    // leaves behind.
    const juce::String cases[] {
        param ("cutoff", "nan") + param ("cutoff", "5000"),
        param ("cutoff", "900") + param ("volume", "-3") + param ("cutoff", "inf"),
        param ("cutoff", "900") + param ("cutoff", "1200") + param ("chord", "5") + param ("chord", "5"),
        param ("cutoff", "900") + "<FOO id=\"cutoff\" value=\"3000\"/>" + "<FOO id=\"chord\" value=\"nan\"/>",
        "<EXTRA note=\"kept\"/>" + param ("not_a_parameter", "1") + param ("filter_type", "2"),
    };

    for (const auto& children : cases)
    {
        restore (proc, wrap ("<MARLOCK>" + children + "</MARLOCK>"));
        const auto values = proc.currentValues();
        // copyState first writes outstanding parameter values into the tree, so it can be compared
        // with currentValues.
        const auto tree = proc.apvts.copyState();
        for (int i = 0; i < mlx::numParams; ++i)
        {
            const juce::String id (mlx::specs()[(size_t) i].id);
            int count = 0;
            for (const auto& child : tree)
            {
                // Children are matched by id whatever their type, so a FOO that carries a
                // parameter's id is caught by the checks below.
                if (child["id"].toString() != id)
                    continue;
                ++count;
                EXPECT_TRUE (child.hasType ("PARAM")) << id << " in " << children;
                EXPECT_EQ ((float) child["value"], values[(size_t) i]) << id << " in " << children;
            }
            // This holds as well for parameters that the case never mentions: the restore must add
            // their child.
            EXPECT_EQ (count, 1) << id << " in " << children;
        }
    }

    // Children that name no parameter are carried as they were.
    EXPECT_TRUE (proc.apvts.copyState().getChildWithName ("EXTRA").isValid());
    EXPECT_TRUE (proc.apvts.copyState().getChildWithProperty ("id", "not_a_parameter").isValid());
}
