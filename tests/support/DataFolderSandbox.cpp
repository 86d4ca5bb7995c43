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
        // CTest runs many test processes at once: a name picked as "not existing yet" could
        // be picked by two of them, so each process takes a unique one.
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
