#include "presets/DataFolder.h"
#include "presets/FileIo.h"
#include "presets/Settings.h"
#include "presets/UserPreset.h"
#include "support/DataFolderFixture.h"
#include "support/Forked.h"

#include <gtest/gtest.h>

#include <functional>

// A disk that fills up during a save: the file-size limit of a forked child stops every
// write past one 4 KiB page, as one free page on a full disk would. Each save must then
// leave the file it replaces as it was, and no temporary file behind.
namespace
{
using testing_support::Forked;
using DiskFull = DataFolderTest;

constexpr rlim_t onePage = 4096;

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

int writerTemporariesIn (const juce::File& folder)
{
    int count = 0;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        count += f.getFileName().startsWithChar ('.') && f.getFileName().endsWith (".tmp") ? 1 : 0;
    return count;
}

mlx::ParamValues valuesWithCutoff (float cutoff)
{
    auto v = mlx::defaultValues();
    v[18] = cutoff;
    return v;
}

struct Save
{
    const char* what;
    std::function<juce::File()> prepare; // writes the good file (over one page) and names it
    std::function<bool()> save;          // the save under the limit; true when it reports success
};

const Save saves[] {
    { "favourites",
      [] {
          for (int i = 0; i < 150; ++i)
              mlx::setFavorite ("factory:Preset " + juce::String (i), true);
          return mlx::dataFolder().getChildFile ("Favorites.xml");
      },
      [] {
          mlx::setFavorite ("factory:Golden Ripple", true);
          return mlx::isFavorite ("factory:Golden Ripple");
      } },
    { "settings",
      [] {
          mlx::saveSettings ({ { "skin", "Rust" }, { "latestPage", "https://example.com/" + juce::String::repeatedString ("p", 6000) } });
          return mlx::dataFolder().getChildFile ("Settings.xml");
      },
      [] {
          mlx::saveSettings ({ { "skin", "Moss" } });
          return mlx::getSetting ("skin", {}) == "Moss";
      } },
    { "user preset",
      [] { return mlx::writeUserPreset ("Warm Stab", "Techno", valuesWithCutoff (1000.0f), mlx::defaultPattern()); },
      [] { return mlx::writeUserPreset ("Warm Stab", "Techno", valuesWithCutoff (2000.0f), mlx::defaultPattern()) != juce::File(); } },
};
} // namespace

TEST_F (DiskFull, ASaveThatDoesNotFitLeavesTheOldFileWhole)
{
    for (const auto& s : saves)
    {
        SCOPED_TRACE (s.what);
        const auto file = s.prepare();
        const auto before = bytesOf (file);
        ASSERT_GT (before.getSize(), (size_t) onePage);

        const int reported = Forked::run ([&s] {
            Forked::limitFileSize (onePage);
            return s.save() ? 1 : 0;
        });

        EXPECT_EQ (reported, 0) << "a save that did not fit reported success";
        EXPECT_TRUE (bytesOf (file) == before) << "now " << (int) file.getSize() << " bytes, before " << (int) before.getSize();
        EXPECT_EQ (writerTemporariesIn (mlx::dataFolder()), 0);
        clear();
    }
}

// With room for every byte the same saves succeed under the limit: it is the disk, not
// the limit, that the writer reacts to.
TEST_F (DiskFull, SavesThatFitStillSucceedUnderALimit)
{
    for (const auto& s : saves)
    {
        SCOPED_TRACE (s.what);
        const auto file = s.prepare();
        const int reported = Forked::run ([&s] {
            Forked::limitFileSize (64 * onePage);
            return s.save() ? 1 : 0;
        });
        EXPECT_EQ (reported, 1);
        EXPECT_EQ (writerTemporariesIn (mlx::dataFolder()), 0);
        clear();
    }
}

TEST_F (DiskFull, TheWriterRemovesItsTemporaryWhenAWriteFails)
{
    const auto target = folder().getChildFile ("Big.txt");
    writeText (target, "old");
    const juce::String text = juce::String::repeatedString ("0123456789abcdef", 1024); // four pages

    const int reported = Forked::run ([&] {
        Forked::limitFileSize (onePage);
        return mlx::writeFileWhole (target, text) ? 1 : 0;
    });
    EXPECT_EQ (reported, 0);
    EXPECT_TRUE (target.loadFileAsString() == "old") << target.getSize() << " bytes";
    EXPECT_EQ (writerTemporariesIn (folder()), 0);

    // A limit of nothing at all: the temporary file opens but takes no byte.
    EXPECT_EQ (Forked::run ([&] {
                   Forked::limitFileSize (0);
                   return mlx::writeFileWhole (target, "new") ? 1 : 0;
               }),
               0);
    EXPECT_TRUE (target.loadFileAsString() == "old") << target.getSize() << " bytes";
    EXPECT_EQ (writerTemporariesIn (folder()), 0);
}
