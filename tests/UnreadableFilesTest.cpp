#include "presets/DataFolder.h"
#include "presets/Settings.h"
#include "support/DataFolderFixture.h"
#include "support/Forked.h"

#include <gtest/gtest.h>

#include <functional>

// A settings or favourites file that the reader rejects reads as empty; before the next
// change writes over it, the rejected file is kept beside it as "<name>.unreadable".
namespace
{

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

juce::String overTheLimit (const juce::String& document)
{
    return "<!--" + juce::String::repeatedString ("x", 1048576) + "-->" + document;
}

juce::String cutOff (const juce::String& document) { return document.substring (0, document.length() / 2); }

const juce::String notXml = "favourites, one per line:\nfactory:A\nfactory:B\n";

struct SharedFile
{
    const char* name;
    juce::String goodDocument;
    std::function<void()> change;      // one change through the ordinary functions
    std::function<bool()> changeKept;  // the change reads back, and nothing else from before does
    juce::StringArray rejectedDocuments;
};

const juce::String favourites = "<FAVORITES><PRESET key=\"factory:A\"/><PRESET key=\"factory:B\"/></FAVORITES>";
const juce::String settings = "<MLX_SETTINGS skin=\"Rust\" uiScale=\"1.250\"/>";

juce::File fileOf (const SharedFile& shared) { return DataFolderTest::folder().getChildFile (shared.name); }
juce::File keptCopyOf (const SharedFile& shared) { return fileOf (shared).getSiblingFile (juce::String (shared.name) + ".unreadable"); }

const SharedFile sharedFiles[] {
    { "Favorites.xml", favourites, [] { mlx::setFavorite ("factory:Golden Ripple", true); },
      [] { return mlx::getFavorites() == juce::StringArray ("factory:Golden Ripple"); },
      { overTheLimit (favourites), cutOff (favourites), notXml } },
    { "Settings.xml", settings, [] { mlx::saveSettings ({ { "skin", "Moss" } }); },
      [] { return mlx::getSetting ("skin", {}) == "Moss" && mlx::getSetting ("uiScale", "none") == "none"; },
      { overTheLimit (settings), cutOff (settings), notXml, "<OTHER skin=\"Rust\"/>" } },
};
struct UnreadableFiles : DataFolderTest
{
    // Runs `body` for each shared file, each from an empty data folder.
    void eachSharedFile (const std::function<void (const SharedFile&, const juce::File& file, const juce::File& kept)>& body)
    {
        for (const auto& shared : sharedFiles)
        {
            SCOPED_TRACE (shared.name);
            body (shared, fileOf (shared), keptCopyOf (shared));
            clear();
        }
    }
};
} // namespace

TEST_F (UnreadableFiles, ARejectedFileIsKeptBeforeItIsWrittenOver)
{
    eachSharedFile ([] (const SharedFile& shared, const juce::File& file, const juce::File& kept) {
        for (const auto& rejected : shared.rejectedDocuments)
        {
            SCOPED_TRACE (rejected.substring (0, 40));
            writeText (file, rejected);
            shared.change();
            EXPECT_TRUE (shared.changeKept());
            EXPECT_TRUE (bytesOf (kept) == bytesOf (rejected));
            clear();
        }
    });
}

TEST_F (UnreadableFiles, OneCopyIsKeptAndOnlyOfARejectedFile)
{
    eachSharedFile ([] (const SharedFile& shared, const juce::File& file, const juce::File& kept) {
        // A readable file is simply rewritten; so is an empty one, which holds nothing.
        for (const auto& readable : { shared.goodDocument, juce::String() })
        {
            writeText (file, readable);
            shared.change();
            EXPECT_FALSE (kept.exists());
        }

        // A later rejected file replaces the copy of an earlier one.
        writeText (file, shared.rejectedDocuments[1]);
        shared.change();
        writeText (file, shared.rejectedDocuments[2]);
        shared.change();
        EXPECT_TRUE (bytesOf (kept) == bytesOf (shared.rejectedDocuments[2]));
        EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    });
}

// When no copy can be kept (here a folder holds the copy's name), the rejected file is
// not written over: the change is lost, the file is not.
TEST_F (UnreadableFiles, WithoutACopyTheRejectedFileStays)
{
    eachSharedFile ([] (const SharedFile& shared, const juce::File& file, const juce::File& kept) {
        writeText (kept.getChildFile ("inside"), "x");
        writeText (file, shared.rejectedDocuments[1]);
        shared.change();
        EXPECT_TRUE (bytesOf (file) == bytesOf (shared.rejectedDocuments[1]));
    });
}

// The copy is kept even on a full disk (it takes no bytes); the write that then fails
// leaves the rejected file, and the next change keeps it once more without leftovers.
TEST_F (UnreadableFiles, ACopyKeptBeforeAFailedWriteIsKeptAgainCleanly)
{
    eachSharedFile ([] (const SharedFile& shared, const juce::File& file, const juce::File& kept) {
        writeText (file, shared.rejectedDocuments[0]);
        testing_support::Forked::run ([&shared] {
            testing_support::Forked::limitFileSize (0);
            shared.change();
            return 0;
        });
        EXPECT_TRUE (bytesOf (file) == bytesOf (shared.rejectedDocuments[0]));
        EXPECT_TRUE (bytesOf (kept) == bytesOf (shared.rejectedDocuments[0]));

        shared.change();
        EXPECT_TRUE (shared.changeKept());
        EXPECT_TRUE (bytesOf (kept) == bytesOf (shared.rejectedDocuments[0]));
        EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    });
}
