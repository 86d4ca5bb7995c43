#pragma once

#include "presets/DataFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace testing_support
{
// A desktop data home of the test process's own, whose Trash the tests fill, and a
// data folder beside it. GLib reads XDG_DATA_HOME once per process and trashes into
// the home Trash only files on the home folder's file system, so both live in one
// temporary folder inside HOME (the run's scratch home), kept for the process.
class TrashSandbox
{
public:
    static const TrashSandbox& get()
    {
        static const TrashSandbox sandbox;
        return sandbox;
    }

    juce::File dataHome() const { return root.getChildFile ("xdg-data"); }
    juce::File trash() const { return dataHome().getChildFile ("Trash"); }
    juce::File dataFolder() const { return root.getChildFile ("data"); }

    // No Trash yet, an empty data folder.
    void clear() const
    {
        dataHome().deleteRecursively();
        dataFolder().deleteRecursively();
        dataHome().createDirectory();
        dataFolder().createDirectory();
    }

private:
    TrashSandbox()
    {
        root = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", "/tmp"))
                   .getChildFile (".marlock-trash-" + juce::Uuid().toString());
        clear();
        ::setenv ("XDG_DATA_HOME", dataHome().getFullPathName().toRawUTF8(), 1);
    }

    ~TrashSandbox() { root.deleteRecursively(); }

    juce::File root;
};

// Each test starts with no Trash and an empty data folder of the sandbox's, and
// leaves the run's own data folder in place afterwards.
class TrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = mlx::dataFolder();
        sandbox().clear();
        mlx::setDataFolderForTests (sandbox().dataFolder());
    }

    void TearDown() override
    {
        mlx::setDataFolderForTests (previous);
        sandbox().clear();
    }

    static const TrashSandbox& sandbox() { return TrashSandbox::get(); }

    static juce::File writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    // The original path a trash record names, or empty when the record is not one.
    static juce::String restorePath (const juce::File& trashInfo)
    {
        juce::StringArray lines;
        lines.addLines (trashInfo.loadFileAsString());
        if (lines[0] != "[Trash Info]")
            return {};
        for (const auto& line : lines)
            if (line.startsWith ("Path="))
                return juce::URL::removeEscapeChars (line.fromFirstOccurrenceOf ("=", false, false));
        return {};
    }

private:
    juce::File previous;
};
} // namespace testing_support
