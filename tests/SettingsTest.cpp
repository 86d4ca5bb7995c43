/*
 * Writes settings and favorites through the mlx functions, or puts raw XML on disk, and checks
 * what reads back and what a later save keeps. A file that is too large, too deep or declares
 * entities has to read as if it were absent, giving the caller's default or an empty list. The
 * last test checks only how the data folder's path is chosen. The three suite names are aliases of
 * one fixture.
 */
#include "presets/DataFolder.h"
#include "presets/Settings.h"
#include "support/DataFolderFixture.h"

#include <gtest/gtest.h>

namespace
{
juce::File settingsFile() { return mlx::dataFolder().getChildFile ("Settings.xml"); }
juce::File favoritesFile() { return mlx::dataFolder().getChildFile ("Favorites.xml"); }

// A file of exactly `size` bytes whose XML stays valid: padding goes into a comment.
juce::String paddedXml (const juce::String& body, size_t size)
{
    const juce::String head = "<!--", tail = "-->" + body;
    // Head and tail are subtracted from the size, and x's fill the rest: for the 27-byte Rust body
    // and 1048575 that is 1048575 - 4 - 30 = 1048541. The size must cover head and tail, because
    // the unsigned subtraction would wrap.
    return head + juce::String::repeatedString ("x", (int) (size - head.length() - tail.getNumBytesAsUTF8())) + tail;
}

using SettingsTest = DataFolderTest;
using FavoritesTest = DataFolderTest;
using DataFolderResolution = DataFolderTest;
} // namespace

TEST_F (SettingsTest, StoresKeysInPlaceAndReadsThemBack)
{
    EXPECT_EQ (mlx::getSetting ("uiScale", "0.8"), "0.8"); // no file yet
    mlx::saveSettings ({ { "skin", "Moss" }, { "uiScale", "1.000" } });
    // This save does not name uiScale, which must survive; skin is overwritten and latestVersion
    // goes to the end.
    mlx::saveSettings ({ { "latestVersion", "1.1.0" }, { "skin", "Rust" } });

    EXPECT_EQ (mlx::getSetting ("skin", "x"), "Rust");
    EXPECT_EQ (mlx::getSetting ("uiScale", "x"), "1.000");
    EXPECT_EQ (mlx::getSetting ("latestVersion", "x"), "1.1.0");
    EXPECT_EQ (mlx::getSetting ("SKIN", "x"), "x"); // keys are case-sensitive

    const auto text = settingsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_LT (text.indexOf ("skin="), text.indexOf ("uiScale=")); // replaced in place
    EXPECT_LT (text.indexOf ("uiScale="), text.indexOf ("latestVersion="));

    // Nothing but the file itself is left behind.
    EXPECT_EQ (mlx::dataFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts hidden entries too, so a dot-file left over from writing would show up here but not
    // above.
    EXPECT_EQ (mlx::dataFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (SettingsTest, EdgeCasesOfTheFile)
{
    writeText (settingsFile(), "<mlx_settings skin=\"\" autoUpdateCheck=\"0\"/>");
    EXPECT_EQ (mlx::getSetting ("skin", "Moss"), "");  // present but empty
    EXPECT_EQ (mlx::getSetting ("autoUpdateCheck", "1"), "0"); // lower-case root accepted

    writeText (settingsFile(), "<OTHER skin=\"Rust\"/>");
    EXPECT_EQ (mlx::getSetting ("skin", "Moss"), "Moss");
    mlx::saveSettings ({ { "uiScale", "0.900" } });
    EXPECT_EQ (mlx::getSetting ("skin", "Moss"), "Moss"); // the foreign root's keys are dropped
    EXPECT_EQ (mlx::getSetting ("uiScale", "x"), "0.900");

    // The two sizes straddle 1 MiB: one byte below it the file is read, exactly at it the default
    // comes back.
    writeText (settingsFile(), paddedXml ("<MLX_SETTINGS skin=\"Rust\"/>", 1048575));
    EXPECT_EQ (mlx::getSetting ("skin", "Moss"), "Rust");
    writeText (settingsFile(), paddedXml ("<MLX_SETTINGS skin=\"Rust\"/>", 1048576));
    EXPECT_EQ (mlx::getSetting ("skin", "Moss"), "Moss");
}

// Files that once crashed every start or stalled it: too deep for the parser's stack,
// or exploding through declared entities.
TEST_F (SettingsTest, HostileFilesReadAsAbsent)
{
    // 200000 open tags of 3 bytes plus the root make 600041 bytes, so the size limit is not what
    // turns this file away. A partial read would show, since skin sits on the root.
    const juce::String deep = "<MLX_SETTINGS skin=\"Rust\">" + juce::String::repeatedString ("<a>", 200000) + "</MLX_SETTINGS>";
    // Closing tags inside a comment close nothing; a depth count that took them for real would
    // come out 1000 too low.
    const juce::String sneaky = "<!--" + juce::String::repeatedString ("</a>", 1000) + "-->" + deep;
    // b holds eight of a, c eight of b and skin three of c, so expansion would give 3 * 8 * 8 =
    // 192 copies of a.
    const juce::String laughs = "<!DOCTYPE s [<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><MLX_SETTINGS skin=\"&c;&c;&c;\"/>";
    for (const auto& text : { deep, sneaky, laughs })
    {
        writeText (settingsFile(), text);
        EXPECT_EQ (mlx::getSetting ("skin", "Moss"), "Moss");
        // Saving over an unreadable file starts a fresh one, so Rust must not return.
        mlx::saveSettings ({ { "uiScale", "1.100" } });
        EXPECT_EQ (mlx::getSetting ("uiScale", "x"), "1.100");
        EXPECT_EQ (mlx::getSetting ("skin", "Moss"), "Moss");
    }
}

TEST_F (FavoritesTest, ListRulesAndRewrites)
{
    // Any root name will do and PRESET matches in either case, but the attribute must be a
    // lower-case key. The repeated A, the blank key and the OTHER element are dropped, which
    // leaves A and B in file order.
    writeText (favoritesFile(), "<ANY><PRESET key=\"factory:A\"/><preset key=\"factory:B\"/><PRESET key=\"factory:A\"/>"
                                "<PRESET key=\"   \"/><OTHER key=\"factory:C\"/><PRESET KEY=\"factory:D\"/></ANY>");
    EXPECT_EQ (mlx::getFavorites(), juce::StringArray ({ "factory:A", "factory:B" }));
    EXPECT_TRUE (mlx::isFavorite ("factory:B"));
    EXPECT_FALSE (mlx::isFavorite ("factory:b"));

    mlx::setFavorite ("user:Techno/X.mlxpreset", true);
    mlx::setFavorite ("factory:A", true); // already there: unchanged
    EXPECT_EQ (mlx::getFavorites(), juce::StringArray ({ "factory:A", "factory:B", "user:Techno/X.mlxpreset" }));
    EXPECT_TRUE (favoritesFile().loadFileAsString().contains ("<FAVORITES>"));

    mlx::setFavorite ("factory:A", false);
    EXPECT_EQ (mlx::getFavorites(), juce::StringArray ({ "factory:B", "user:Techno/X.mlxpreset" }));
}

TEST_F (FavoritesTest, OversizedAndHostileFilesReadEmpty)
{
    writeText (favoritesFile(), paddedXml ("<FAVORITES><PRESET key=\"factory:A\"/></FAVORITES>", 1048575));
    EXPECT_EQ (mlx::getFavorites().size(), 1);
    writeText (favoritesFile(), paddedXml ("<FAVORITES><PRESET key=\"factory:A\"/></FAVORITES>", 1048576));
    EXPECT_TRUE (mlx::getFavorites().isEmpty());

    // The /> stands inside a quoted value, so these elements stay open and nest 100000 deep; a
    // scan that ignores quotes would take them for self-closed. At 1000023 bytes the file is under
    // the size limit.
    writeText (favoritesFile(), "<FAVORITES>" + juce::String::repeatedString ("<a x=\"/>\">", 100000) + "</FAVORITES>");
    EXPECT_TRUE (mlx::getFavorites().isEmpty());
    writeText (favoritesFile(), "<!DOCTYPE f [<!ENTITY k \"factory:A\">]><FAVORITES><PRESET key=\"&k;\"/></FAVORITES>");
    EXPECT_TRUE (mlx::getFavorites().isEmpty());
}

// The freedesktop.org data home: XDG_DATA_HOME when absolute, else ~/.local/share;
// resolving creates nothing.
TEST_F (DataFolderResolution, FollowsTheXdgDataHomeAndCreatesNothing)
{
    const auto home = folder().getChildFile ("home");
    const auto xdg = folder().getChildFile ("xdg-data");
    const auto fallback = folder().getChildFile ("fallback");

    EXPECT_EQ (mlx::resolveDataFolder (xdg.getFullPathName(), home.getFullPathName(), fallback),
               xdg.getChildFile ("Tarnwick/Marlock"));
    EXPECT_EQ (mlx::resolveDataFolder ({}, home.getFullPathName(), fallback),
               home.getChildFile (".local/share/Tarnwick/Marlock"));
    EXPECT_EQ (mlx::resolveDataFolder ("relative/xdg", home.getFullPathName(), fallback),
               home.getChildFile (".local/share/Tarnwick/Marlock"));
    // With neither path absolute, the fallback comes back as it is, with no subfolders appended.
    EXPECT_EQ (mlx::resolveDataFolder ({}, "relative/home", fallback), fallback);
    EXPECT_EQ (mlx::resolveDataFolder ({}, {}, fallback), fallback);

    EXPECT_FALSE (home.exists());
    EXPECT_FALSE (xdg.exists());
}
