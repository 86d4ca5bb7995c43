#include "presets/DataFolder.h"
#include "presets/FolderLock.h"
#include "presets/Settings.h"
#include "support/DataFolderFixture.h"
#include "support/Forked.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>

// Two instances of the app share the data folder: two processes that change the same
// file at the same time must each find their changes kept.
namespace
{
using testing_support::Forked;
using SecondInstance = DataFolderTest;

constexpr int changesEach = 40;

// Runs `change (process, i)` for i = 0..39 in two processes started together.
void inTwoProcesses (const std::function<void (int, int)>& change)
{
    Forked a ([&] {
        for (int i = 0; i < changesEach; ++i)
            change (0, i);
        return 0;
    });
    Forked b ([&] {
        for (int i = 0; i < changesEach; ++i)
            change (1, i);
        return 0;
    });
    a.release();
    b.release();
    EXPECT_EQ (a.wait(), 0);
    EXPECT_EQ (b.wait(), 0);
}

juce::String keyOf (int process, int i) { return "factory:" + juce::String (process) + "-" + juce::String (i); }
} // namespace

TEST_F (SecondInstance, StarsFromTwoProcessesAreAllKept)
{
    inTwoProcesses ([] (int process, int i) { mlx::setFavorite (keyOf (process, i), true); });

    const auto kept = mlx::getFavorites();
    int count = 0;
    for (int process = 0; process < 2; ++process)
        for (int i = 0; i < changesEach; ++i)
            count += kept.contains (keyOf (process, i)) ? 1 : 0;
    EXPECT_EQ (count, 2 * changesEach);
    EXPECT_EQ (kept.size(), 2 * changesEach);
}

TEST_F (SecondInstance, SettingsFromTwoProcessesAreAllKept)
{
    inTwoProcesses ([] (int process, int i) {
        const auto key = juce::String (process == 0 ? "a" : "b") + juce::String (i);
        mlx::saveSettings ({ { key.toRawUTF8(), juce::String (i) } });
    });

    int count = 0;
    for (const char* process : { "a", "b" })
        for (int i = 0; i < changesEach; ++i)
            count += mlx::getSetting (process + juce::String (i), {}) == juce::String (i) ? 1 : 0;
    EXPECT_EQ (count, 2 * changesEach);
}

// The lock is the data folder's and is held only for one change: nothing of it stays.
TEST_F (SecondInstance, NothingIsLeftOfTheLock)
{
    mlx::setFavorite ("factory:A", true);
    mlx::saveSettings ({ { "skin", "Moss" } });
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

// An instance that holds the lock for long (stopped in a debugger, a stalled disk) holds
// up the other one for about two seconds; then it goes on as it did without a lock.
TEST_F (SecondInstance, ALockHeldTooLongIsGivenUpAfterTwoSeconds)
{
    const auto letGo = folder().getSiblingFile ("let-go");
    letGo.deleteFile();
    Forked holder ([&letGo] {
        const mlx::FolderLock lock (mlx::dataFolder());
        for (int waited = 0; ! letGo.exists() && waited < 30000; waited += 10)
            juce::Thread::sleep (10);
        return lock.isHeld() ? 0 : 1;
    });
    holder.release();
    const auto lockFile = folder().getChildFile (".lock");
    ASSERT_TRUE (testing_support::pumpMessagesUntil ([&] { return lockFile.exists(); }, 10000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    mlx::setFavorite ("factory:Golden Ripple", true);
    const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - start;

    // Given up, not had: the other instance holds the lock still.
    EXPECT_FALSE (mlx::FolderLock (mlx::dataFolder(), 0).isHeld());
    EXPECT_GE (waitedMs, 1900.0);
    EXPECT_LT (waitedMs, 10000.0);
    EXPECT_TRUE (mlx::isFavorite ("factory:Golden Ripple"));

    letGo.create();
    EXPECT_EQ (holder.wait(), 0);
    letGo.deleteFile();
}
