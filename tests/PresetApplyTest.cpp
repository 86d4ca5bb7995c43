/*
 * Loads presets into a MarlockProcessor and checks what that leaves behind: parameter values,
 * pattern, name, key and whether the sound counts as changed. Entries come from the factory bank,
 * from XML written into the data folder, or from listPresets after a save. The fixture listens to
 * the pattern broadcaster, so a test can also tell whether a load sent a change message. Messages
 * already waiting are discarded with changeMessages before the load being measured.
 */
#include "engine/PluginProcessor.h"
#include "presets/PresetList.h"
#include "presets/UserPreset.h"
#include "support/DataFolderFixture.h"

#include <gtest/gtest.h>

namespace
{
// Positions in the value array, accepted by setParam and legalValue as well.
constexpr int cutoff = 18, chord = 0, volume = 51, resonance = 19;

struct PresetApplyTest : DataFolderTest
{
    MarlockProcessor proc;

    // Builds the entry for a user file by hand. Only the path is used, so the file need not exist:
    // Other/Three.mlxpreset gives the name Three and the key user:Other/Three.mlxpreset.
    static mlx::PresetInfo userEntry (const juce::File& file)
    {
        mlx::PresetInfo info;
        info.file = file;
        info.name = file.getFileNameWithoutExtension();
        info.category = "Other";
        info.key = "user:Other/" + file.getFileName();
        return info;
    }

    juce::File userFile (const juce::String& body)
    {
        return writeText (mlx::presetsFolder().getChildFile ("Other/Three.mlxpreset"), body);
    }

    struct Counter : juce::ChangeListener
    {
        int n = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++n; }
    } counter;

    void SetUp() override
    {
        DataFolderTest::SetUp();
        proc.patternBroadcaster.addChangeListener (&counter);
    }
    void TearDown() override
    {
        // The counter is declared after proc and so destroyed first; it must be off the
        // broadcaster by then.
        proc.patternBroadcaster.removeChangeListener (&counter);
        DataFolderTest::TearDown();
    }

    // Change messages delivered since the last call.
    int changeMessages()
    {
        // Delivers a waiting message at once instead of through the message loop. Several sends
        // before this merge into one callback.
        proc.patternBroadcaster.dispatchPendingMessages();
        return std::exchange (counter.n, 0);
    }
};
} // namespace

TEST_F (PresetApplyTest, FactoryEntryTwiceLeavesTheSoundUnchanged)
{
    const auto& list = mlx::factoryPresets();
    const auto& entry = list[40];
    EXPECT_TRUE (proc.loadPreset (entry));
    const auto values = proc.currentValues();
    EXPECT_TRUE (proc.loadPreset (entry));
    EXPECT_EQ (proc.currentValues(), values);
    EXPECT_EQ (proc.presetName, entry.name);
    EXPECT_EQ (proc.presetKey, entry.key);
    EXPECT_EQ (proc.pattern, entry.pattern);
    EXPECT_FALSE (proc.soundChangedSincePreset());

    proc.setParam (resonance, proc.currentValues()[resonance] + 5.0f);
    EXPECT_TRUE (proc.soundChangedSincePreset());
}

TEST_F (PresetApplyTest, UserFileWithThreeParamsPutsTheRestAtDefaults)
{
    // The file does not mention this parameter: a loader that set only the listed ones would leave
    // 99 here.
    proc.setParam (resonance, 99.0f);
    const auto file = userFile ("<MLX_PRESET name=\"ignored\"><PARAM id=\"cutoff\" value=\"1400\"/>"
                                "<PARAM id=\"chord\" value=\"12\"/><PARAM id=\"volume\" value=\"-6.04\"/></MLX_PRESET>");
    changeMessages();
    EXPECT_TRUE (proc.loadPreset (userEntry (file)));

    auto expected = mlx::defaultValues();
    expected[chord] = 12.0f;
    expected[volume] = mlx::legalValue (volume, -6.04f);
    expectValuesNear (proc.currentValues(), expected);
    EXPECT_EQ (proc.presetValues, expected); // as read, not read back
    EXPECT_EQ (proc.presetName, "Three");
    EXPECT_EQ (proc.presetKey, "user:Other/Three.mlxpreset");
    EXPECT_EQ (proc.pattern, mlx::defaultPattern());
    EXPECT_EQ (changeMessages(), 1);
    EXPECT_FALSE (proc.soundChangedSincePreset());
}

TEST_F (PresetApplyTest, UnusableUserFilesChangeNothing)
{
    const auto values = proc.currentValues();
    const auto pattern = proc.pattern;
    changeMessages();

    const auto wrongRoot = userFile ("<PRESET><PARAM id=\"cutoff\" value=\"100\"/></PRESET>");
    EXPECT_FALSE (proc.loadPreset (userEntry (wrongRoot)));
    // The entry outlives its file, as when a listed preset is deleted on disk.
    const auto deleted = userEntry (wrongRoot);
    wrongRoot.deleteFile();
    EXPECT_FALSE (proc.loadPreset (deleted));

    EXPECT_EQ (proc.currentValues(), values);
    EXPECT_EQ (proc.pattern, pattern);
    EXPECT_EQ (proc.presetName, "Golden Ripple");
    EXPECT_EQ (proc.presetKey, "factory:Golden Ripple");
    EXPECT_EQ (changeMessages(), 0);
}

TEST_F (PresetApplyTest, SavedPresetLoadsBackThroughTheList)
{
    proc.setParam (cutoff, 3210.0f);
    auto p = proc.pattern;
    p.lanes[mlx::Lane::steps].values[0] = 1.0f;
    proc.setPattern (p);
    const auto file = mlx::writeUserPreset ("Round Trip", "Minimal", proc.currentValues(), proc.pattern);
    ASSERT_NE (file, juce::File());

    MarlockProcessor other;
    const auto list = mlx::listPresets();
    // 122 factory presets and the one just saved, which comes last.
    ASSERT_EQ (list.size(), 123u);
    // A fresh processor, so a match can only have come through the file.
    other.loadPreset (list.back());
    expectValuesNear (other.currentValues(), proc.currentValues());
    EXPECT_EQ (other.pattern, p);
    EXPECT_EQ (other.presetKey, "user:Minimal/Round Trip.mlxpreset");
}
