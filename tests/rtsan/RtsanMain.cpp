#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "core/Realtime.h"

namespace
{
[[gnu::noinline]] void allocatesWhileMarked() MARLOCK_NONBLOCKING
{
    auto* volatile p = new int[4];
    delete[] p;
}
} // namespace

// The sanitizer is live: a marked function that allocates ends the process with its report.
TEST (RealtimeSanitizer, ReportsAnAllocationInAMarkedFunction)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (allocatesWhileMarked(), "RealtimeSanitizer");
}

// The processor and its parameter tree expect a message manager; no window is opened.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
