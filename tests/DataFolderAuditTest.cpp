/*
 * Builds small data folders on disk, one file in each, and checks whether dataFolderProblems
 * reports anything for them. The table pairs a path and its content with the expected verdict, so
 * both the place of a file and its XML root element are tested. A folder that does not exist must
 * be reported as well.
 */
#include "support/DataFolderAudit.h"

#include <gtest/gtest.h>

// The soak's check of the data folder must see every kind of damage it is there for.
TEST (DataFolderAudit, FindsWhatAWriteCutShortOrABadWriterLeaves)
{
    struct Case
    {
        const char* what;
        const char* path; // under the data folder
        const char* text;
        // True when the audit must report at least one problem; which one is not compared.
        bool problem;
    };
    const Case cases[] = {
        { "settings", "Settings.xml", "<MLX_SETTINGS skin=\"GOLD\"/>", false },
        { "favourites", "Favorites.xml", "<FAVORITES><PRESET key=\"factory:Golden Ripple\"/></FAVORITES>", false },
        { "a preset", "Presets/Techno/Warm Stab.mlxpreset", "<MLX_PRESET name=\"Warm Stab\"/>", false },
        { "a temporary file of a write", "Presets/Techno/.Warm Stab.mlxpreset-1a2b3c.tmp", "<MLX_PRESET/>", true },
        { "a temporary settings file", ".Settings.xml-77.tmp", "<MLX_SETTINGS/>", true },
        { "a half-written preset", "Presets/Techno/Cut.mlxpreset", "<MLX_PRESET name=\"Cu", true },
        { "a preset of another root", "Presets/Other/Odd.mlxpreset", "<MARLOCK/>", true },
        { "settings of another root", "Settings.xml", "<FAVORITES/>", true },
        { "favourites that are not XML", "Favorites.xml", "\x01\x02", true },
        { "a preset outside a category", "Presets/Loose.mlxpreset", "<MLX_PRESET/>", true },
        { "another file in a category", "Presets/Techno/notes.txt", "hello", true },
        { "another file at the top", "Settings.xml.bak", "<MLX_SETTINGS/>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new folder for each row keeps the file of one case from being judged in another.
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("marlock-audit-" + juce::Uuid().toString());
        const auto file = folder.getChildFile (c.path);
        // The file can be written only once its category folder exists.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto problems = testing_support::dataFolderProblems (folder);
        // The joined list shows on failure what was reported for a sound folder.
        EXPECT_EQ (problems.isEmpty(), ! c.problem) << problems.joinIntoString ("\n");
        folder.deleteRecursively();
    }

    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("marlock-audit-none");
    EXPECT_FALSE (testing_support::dataFolderProblems (missing).isEmpty());
}
