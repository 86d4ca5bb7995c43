#pragma once

#include "core/Params.h"
#include "presets/DataFolder.h"
#include "presets/FileIo.h"
#include "presets/Settings.h"
#include "window/WorkNotices.h"

#include <gtest/gtest.h>

// Starts and ends each test with an empty data folder (the run's sandbox, never the
// user's own).
class DataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

public:
    static juce::File folder() { return mlx::dataFolder(); }

    static juce::File writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

protected:
    static void clear()
    {
        // Each test starts a fresh "start": nothing told, nothing lost yet.
        mlx::forgetUnsavedChangesForTests();
        resetUnkeptWorkNoticeForTests();
        for (const auto& f : folder().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            f.isDirectory() && ! f.isSymbolicLink() ? (void) f.deleteRecursively (false) : (void) f.deleteFile();
    }
};

// Runs a function just before each rename of the file writers while in scope: a sweep by
// another instance, say, at the worst moment.
struct BeforeEachRename
{
    explicit BeforeEachRename (void (*hook)()) { mlx::setBeforeRenameForTests (hook); }
    ~BeforeEachRename() { mlx::setBeforeRenameForTests (nullptr); }
};

// Text nested `levels` elements deep.
inline juce::String nestedXml (int levels, const juce::String& root = "MLX_PRESET")
{
    juce::String open, close;
    for (int i = 0; i < levels; ++i)
    {
        const juce::String tag = i == 0 ? root : juce::String ("E");
        open << "<" << tag << ">";
        close = "</" + tag + ">" + close;
    }
    return open + close;
}

// Parameter values agree up to the float rounding of the framework's range conversions.
inline void expectValuesNear (const mlx::ParamValues& a, const mlx::ParamValues& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR (a[i], b[i], 1e-3f * std::max (1.0f, std::abs (b[i]))) << mlx::specs()[i].id;
}
