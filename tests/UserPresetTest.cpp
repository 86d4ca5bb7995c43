/*
 * Writes user presets to disk and reads them back, then feeds the reader files that are damaged,
 * oversized or not regular files. Reading has two outcomes: bad content inside a readable preset
 * is repaired, while a file that breaks a rule as a whole comes back with ok false. A failed save
 * is reported as an empty juce::File. The tests that touch disk run on the DataFolderTest fixture
 * and find their files through presetsFolder().
 */
#include "presets/DataFolder.h"
#include "presets/FileIo.h"
#include "presets/UserPreset.h"
#include "support/DataFolderFixture.h"

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>

namespace
{
// Positions in the parameter array. They must follow the parameter order, or the tests would
// change and check other values.
constexpr int cutoff = 18, chord = 0, volume = 51;

using UserPresetTest = DataFolderTest;

juce::File presetFile (const juce::String& body)
{
    return DataFolderTest::writeText (mlx::presetsFolder().getChildFile ("Other/T.mlxpreset"), body);
}

mlx::ParamValues someValues()
{
    auto v = mlx::defaultValues();
    v[cutoff] = 2345.0f;
    v[chord] = 30.0f;
    v[volume] = -7.5f;
    // Reading forces values into their legal range, so only values that are legal beforehand can
    // come back exactly equal.
    for (int i = 0; i < mlx::numParams; ++i)
        v[(size_t) i] = mlx::legalValue (i, v[(size_t) i]);
    return v;
}
} // namespace

TEST (SafeFileName, MakesVisibleBoundedNames)
{
    // In ". .hidden" a single pass over the dots would leave " .hidden", so stripping has to go
    // on. 79 letters plus " b" are cut to 80 characters, which end in a blank, and trimming again
    // leaves 79.
    const std::pair<juce::String, juce::String> cases[] {
        { "  ", "My Chords" },
        { "..x", "x" },
        { " . ", "My Chords" },
        { ". .hidden", "hidden" },    // dots and spaces until none remain
        { "a/b:c", "abc" },
        { "  Warm Stab ", "Warm Stab" },
        { juce::String::repeatedString ("a", 100), juce::String::repeatedString ("a", 80) },
        { juce::String::repeatedString ("a", 79) + " b", juce::String::repeatedString ("a", 79) }, // trimmed after the cut
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (mlx::safeFileName (in), out) << in;

    // 80 four-byte characters would make 320 bytes.
    const auto wide = mlx::safeFileName (juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 90));
    EXPECT_LE (wide.getNumBytesAsUTF8(), 200u);
    EXPECT_EQ (wide.length(), 50);
}

TEST_F (UserPresetTest, WritesIntoTheCategoryFolderAndReadsBackExactly)
{
    auto pattern = mlx::defaultPattern();
    pattern.lanes[mlx::Lane::velocity].length = 3;
    // Step 31 lies past the lane's length of 3; values out of play must be saved too.
    pattern.lanes[mlx::Lane::velocity].values[31] = 7.0f;
    const auto file = mlx::writeUserPreset (" Warm Stab ", "Techno", someValues(), pattern);
    EXPECT_EQ (file, mlx::presetsFolder().getChildFile ("Techno/Warm Stab.mlxpreset"));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("<MLX_PRESET name=\"Warm Stab\" category=\"Techno\" version=\"1.0.2\">"));
    // Splitting at < gives one token more than there are such signs, so this counts tags: 59 in
    // all. A new parameter changes the 55.
    EXPECT_EQ (juce::StringArray::fromTokens (text, "<", "").size() - 1, 1 + 1 + 55 + 1 + 1); // decl, root, params, pattern, close

    auto read = mlx::readUserPreset (file);
    ASSERT_TRUE (read.ok);
    EXPECT_EQ (read.values, someValues());
    EXPECT_EQ (read.pattern, pattern);

    // Saving again replaces the file; nothing else is left in the folder.
    auto other = someValues();
    other[cutoff] = 99.0f;
    EXPECT_EQ (mlx::writeUserPreset ("Warm Stab", "Techno", other, pattern), file);
    EXPECT_EQ (mlx::readUserPreset (file).values[cutoff], 99.0f);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // House has no folder of its own here: the file goes to Other, and the category text inside
    // keeps the name.
    const auto stray = mlx::writeUserPreset ("Odd", "House", other, pattern);
    EXPECT_EQ (stray, mlx::presetsFolder().getChildFile ("Other/Odd.mlxpreset"));
    EXPECT_TRUE (stray.loadFileAsString().contains ("category=\"House\""));
}

TEST_F (UserPresetTest, AFailedSaveLeavesNoPresetBehind)
{
    // The temporary file is hidden and never carries the preset extension.
    const auto temp = mlx::temporaryFileFor (mlx::presetsFolder().getChildFile ("Techno/Warm Stab.mlxpreset"));
    EXPECT_TRUE (temp.getFileName().startsWith ("."));
    EXPECT_FALSE (temp.getFileName().endsWithIgnoreCase (".mlxpreset"));
    // A rename can replace a file in one step only within one file system, so the temporary file
    // has to sit beside its target.
    EXPECT_EQ (temp.getParentDirectory(), mlx::presetsFolder().getChildFile ("Techno"));

    // The target cannot be replaced (a folder holds its name): nothing written, nothing left.
    const auto blocked = mlx::presetsFolder().getChildFile ("Techno/Blocked.mlxpreset");
    writeText (blocked.getChildFile ("keep"), "x");
    EXPECT_EQ (mlx::writeUserPreset ("Blocked", "Techno", someValues(), mlx::defaultPattern()), juce::File());
    EXPECT_EQ (blocked.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (UserPresetTest, ReadingRepairsContent)
{
    const auto defaults = mlx::defaultValues();
    // Too large a number is clamped to 18000. Text that is no number ends at the minimum, 30,
    // while a missing value or an unknown id leaves the default of 1400; ids are case sensitive.
    const std::pair<const char*, float> cutoffs[] {
        { "<PARAM id=\"cutoff\" value=\"99999\"/>", 18000.0f },
        { "<PARAM id=\"cutoff\" value=\"abc\"/>", 30.0f },
        { "<PARAM id=\"cutoff\"/>", 1400.0f },
        { "<PARAM id=\"Cutoff\" value=\"500\"/>", 1400.0f },
        { "<param id=\"cutoff\" value=\"500\"/><PARAM id=\"cutoff\" value=\"600\"/>", 600.0f },
    };
    for (const auto& [body, expected] : cutoffs)
    {
        const auto r = mlx::readUserPreset (presetFile (juce::String ("<MLX_PRESET>") + body + "</MLX_PRESET>"));
        ASSERT_TRUE (r.ok) << body;
        EXPECT_EQ (r.values[cutoff], expected) << body;
    }

    auto r = mlx::readUserPreset (presetFile ("<mlx_preset><OTHER/></mlx_preset>"));
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.values, defaults);
    EXPECT_EQ (r.pattern, mlx::defaultPattern()); // no PATTERN element

    r = mlx::readUserPreset (presetFile ("<MLX_PRESET><PATTERN/></MLX_PRESET>"));
    EXPECT_EQ (r.pattern, mlx::Pattern()); // no text: blank
    // 5000 unclosed brackets spoil only the pattern, which becomes blank; the preset still loads.
    r = mlx::readUserPreset (presetFile ("<MLX_PRESET><PATTERN json=\"" + juce::String::repeatedString ("[", 5000) + "\"/></MLX_PRESET>"));
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.pattern, mlx::Pattern());
}

TEST_F (UserPresetTest, FilesThatFailAsAWhole)
{
    EXPECT_FALSE (mlx::readUserPreset (presetFile ("<PRESET/>")).ok);
    EXPECT_FALSE (mlx::readUserPreset (presetFile ("plain text")).ok);
    EXPECT_FALSE (mlx::readUserPreset (presetFile ("")).ok);
    EXPECT_FALSE (mlx::readUserPreset (mlx::presetsFolder().getChildFile ("missing.mlxpreset")).ok);
    EXPECT_FALSE (mlx::readUserPreset (presetFile (nestedXml (17))).ok);
    EXPECT_TRUE (mlx::readUserPreset (presetFile (nestedXml (16))).ok);
    // A document type is refused even with the right root element, since it can define entities
    // that expand to far more text.
    EXPECT_FALSE (mlx::readUserPreset (presetFile ("<!DOCTYPE x [<!ENTITY e \"1\">]><MLX_PRESET/>")).ok);

    // Size limit of exactly 1 MiB, padding in a comment.
    const auto sized = [] (size_t n) {
        const juce::String body = "<MLX_PRESET/><!--", end = "-->";
        // The fixed text takes 17 + 3 characters, so for 1048576 the filler is 1048556 long. All
        // of it is ASCII, one byte per character.
        return presetFile (body + juce::String::repeatedString ("x", (int) (n - body.length() - end.length())) + end);
    };
    EXPECT_TRUE (mlx::readUserPreset (sized (1048576)).ok);
    EXPECT_FALSE (mlx::readUserPreset (sized (1048577)).ok);
    EXPECT_FALSE (mlx::readUserPreset (sized (2000000)).ok);
}

TEST_F (UserPresetTest, APipeNamedLikeAPresetDoesNotBlock)
{
    const auto fifo = mlx::presetsFolder().getChildFile ("Other/Pipe.mlxpreset");
    fifo.getParentDirectory().createDirectory();
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Opening a FIFO for reading normally waits until a writer appears, so the read runs on its
    // own thread, where the test can time it.
    auto reading = std::async (std::launch::async, [fifo] { return mlx::readUserPreset (fifo).ok; });
    if (reading.wait_for (std::chrono::seconds (3)) != std::future_status::ready)
    {
        // Let the stuck reader go before failing.
        juce::FileOutputStream unblock (fifo);
        ADD_FAILURE() << "reading a FIFO blocked";
    }
    // get() waits for the reading thread, so a stuck reader has to be released above before this
    // line is reached.
    EXPECT_FALSE (reading.get());
}
