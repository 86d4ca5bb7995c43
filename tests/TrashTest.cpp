#include "presets/DataFolder.h"
#include "presets/Trash.h"
#include "support/Forked.h"
#include "support/TrashSandbox.h"

#include <gtest/gtest.h>

// The desktop's Trash is reached through GLib on Linux only.
#if JUCE_LINUX || JUCE_BSD
 #include <gio/gio.h>

using testing_support::TrashTest;

TEST_F (TrashTest, TrashedFilesKeepARecordTheDesktopRestoresThemFrom)
{
    ASSERT_EQ (juce::String (g_get_user_data_dir()), sandbox().dataHome().getFullPathName())
        << "GLib must trash into the sandbox, not the user's Trash";
    ASSERT_FALSE (sandbox().trash().exists()); // made when missing

    const auto file = writeText (mlx::presetsFolder().getChildFile ("Dub Techno/Golden Ripple (mine).mlxpreset"), "first");
    ASSERT_TRUE (mlx::moveToTrash (file));
    EXPECT_FALSE (file.exists());

    const auto files = sandbox().trash().getChildFile ("files");
    const auto info = sandbox().trash().getChildFile ("info");
    EXPECT_EQ (files.getChildFile (file.getFileName()).loadFileAsString(), "first");
    const auto record = info.getChildFile (file.getFileName() + ".trashinfo");
    EXPECT_EQ (restorePath (record), file.getFullPathName());
    EXPECT_TRUE (record.loadFileAsString().contains ("DeletionDate="));

    // A second file of the same name is kept beside the first, with a record of its own.
    writeText (file, "second");
    ASSERT_TRUE (mlx::moveToTrash (file));
    const auto trashed = files.findChildFiles (juce::File::findFiles, false);
    const auto records = info.findChildFiles (juce::File::findFiles, false, "*.trashinfo");
    ASSERT_EQ (trashed.size(), 2);
    ASSERT_EQ (records.size(), 2);
    juce::StringArray contents;
    for (const auto& f : trashed)
    {
        contents.add (f.loadFileAsString());
        EXPECT_EQ (restorePath (info.getChildFile (f.getFileName() + ".trashinfo")), file.getFullPathName());
    }
    contents.sort (false);
    EXPECT_EQ (contents, juce::StringArray ({ "first", "second" }));

    EXPECT_FALSE (mlx::moveToTrash (file)); // gone already
    EXPECT_FALSE (mlx::moveToTrash (mlx::presetsFolder())); // folders are not presets
}

TEST_F (TrashTest, AFileTheTrashCannotTakeStaysWhereItWas)
{
    writeText (sandbox().trash(), "a file where the Trash folder belongs");
    const auto file = writeText (mlx::presetsFolder().getChildFile ("Techno/Warm Stab.mlxpreset"), "kept");
    EXPECT_FALSE (mlx::moveToTrash (file));
    EXPECT_EQ (file.loadFileAsString(), "kept");
}

// On a full disk the record of where a file came from cannot be written: the file stays
// where it was, and no record without its file (or cut short) is left in the Trash.
TEST_F (TrashTest, OnAFullDiskTheFileStaysAndNoRecordIsLeft)
{
    using testing_support::Forked;
    const auto file = writeText (mlx::presetsFolder().getChildFile ("Techno/Warm Stab.mlxpreset"), "kept");
    for (const rlim_t limit : { (rlim_t) 0, (rlim_t) 16 })
    {
        const int moved = Forked::run ([&] {
            Forked::limitFileSize (limit);
            return mlx::moveToTrash (file) ? 1 : 0;
        });
        EXPECT_EQ (moved, 0) << limit;
        EXPECT_EQ (file.loadFileAsString(), "kept");
        EXPECT_EQ (sandbox().trash().getChildFile ("info").getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
        EXPECT_EQ (sandbox().trash().getChildFile ("files").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    }

    // With room, the same move keeps a whole record.
    ASSERT_EQ (Forked::run ([&] {
                   Forked::limitFileSize (4096);
                   return mlx::moveToTrash (file) ? 1 : 0;
               }),
               1);
    EXPECT_EQ (restorePath (sandbox().trash().getChildFile ("info/Warm Stab.mlxpreset.trashinfo")), file.getFullPathName());
}
#endif
