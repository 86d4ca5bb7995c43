#include "presets/DataFolder.h"
#include "presets/Settings.h"
#include "support/DataFolderFixture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

// The favourites file is read only below 1 MiB; the writer never makes one the reader
// would ignore.
namespace
{
using FavoritesLimit = DataFolderTest;

constexpr juce::int64 readLimit = 1048576;

juce::File favoritesFile() { return mlx::dataFolder().getChildFile ("Favorites.xml"); }

// Keys of one width, so that every entry takes the same number of bytes.
juce::String keyOf (int i) { return "user:Techno/Stab " + juce::String (i).paddedLeft ('0', 5) + ".mlxpreset"; }

// The file of the keys numbered `order` as the framework's default XML text format writes it.
juce::String favouritesText (const std::vector<int>& order)
{
    juce::MemoryOutputStream text; // appending to a String copies it each time
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<FAVORITES>\r\n";
    for (const int i : order)
        text << "  <PRESET key=\"" << keyOf (i) << "\"/>\r\n";
    text << "</FAVORITES>\r\n";
    return text.toString();
}

juce::String favouritesText (int count)
{
    std::vector<int> order ((size_t) count);
    std::iota (order.begin(), order.end(), 0);
    return favouritesText (order);
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace

TEST_F (FavoritesLimit, TheWriterKeepsTheFrameworkFormat)
{
    mlx::setFavorite (keyOf (0), true);
    mlx::setFavorite (keyOf (1), true);
    mlx::setFavorite (keyOf (2), true);
    mlx::setFavorite (keyOf (1), false);
    mlx::setFavorite (keyOf (1), true);
    EXPECT_EQ (favoritesFile().loadFileAsString(), favouritesText ({ 0, 2, 1 }));
}

TEST_F (FavoritesLimit, AStarThatWouldTakeTheFileOverTheLimitIsRefused)
{
    // As many entries as fit below the limit: one more would reach it.
    const int entryBytes = favouritesText (1).length() - favouritesText (0).length();
    const int count = (int) (readLimit - 1 - favouritesText (0).length()) / entryBytes;
    writeText (favoritesFile(), favouritesText (count));
    const auto before = bytesOf (favoritesFile());
    ASSERT_LT ((juce::int64) before.getSize(), readLimit);
    ASSERT_GE ((juce::int64) before.getSize() + entryBytes, readLimit);
    ASSERT_EQ (mlx::getFavorites().size(), count);

    mlx::setFavorite (keyOf (count), true);
    EXPECT_FALSE (mlx::isFavorite (keyOf (count)));
    EXPECT_EQ (mlx::getFavorites().size(), count) << "the list must stay as it was";
    EXPECT_TRUE (bytesOf (favoritesFile()) == before);

    // Unstarring still works, and makes room for one more.
    mlx::setFavorite (keyOf (0), false);
    EXPECT_EQ (mlx::getFavorites().size(), count - 1);
    mlx::setFavorite (keyOf (count), true);
    EXPECT_TRUE (mlx::isFavorite (keyOf (count)));
    EXPECT_EQ (mlx::getFavorites().size(), count);
    EXPECT_EQ (favoritesFile().getSize(), (juce::int64) before.getSize());
}

// Settings are held to the same limit: a value that would take the file over it is not
// written, and the file keeps what it had.
TEST_F (FavoritesLimit, ASettingThatWouldTakeTheFileOverTheLimitIsRefused)
{
    mlx::saveSettings ({ { "skin", "Rust" } });
    mlx::saveSettings ({ { "latestPage", juce::String::repeatedString ("p", (int) readLimit) } });
    EXPECT_EQ (mlx::getSetting ("skin", "Moss"), "Rust");
    EXPECT_EQ (mlx::getSetting ("latestPage", "none"), "none");
    EXPECT_LT (mlx::dataFolder().getChildFile ("Settings.xml").getSize(), readLimit);
}
