#include "presets/DataFolder.h"

#include <gtest/gtest.h>

namespace
{
// Every test of the run sees a fresh, empty data folder instead of the user's own.
class DataFolderSandbox : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A name of its own per process: CTest runs many test processes at once.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("marlock-data-" + juce::Uuid().toString());
        folder.createDirectory();
        mlx::setDataFolderForTests (folder);
    }

    void TearDown() override
    {
        mlx::setDataFolderForTests ({});
        folder.deleteRecursively();
    }

private:
    juce::File folder;
};

[[maybe_unused]] auto* const sandbox = ::testing::AddGlobalTestEnvironment (new DataFolderSandbox());
} // namespace
