#include <gtest/gtest.h>

#include "engine/SequencerClock.h"

#include <vector>

using mlx::ClockSettings;
using mlx::SequencerClock;

namespace
{
// The samples of the steps due in one chunk of n samples.
std::vector<int> stepsIn (SequencerClock& clock, int n, const ClockSettings& s)
{
    std::vector<int> at;
    int budget = 2 + n / 16;
    for (int sample = 0; clock.stepDue (n, budget, s, sample);)
    {
        at.push_back (sample);
        clock.nextStep();
    }
    return at;
}
} // namespace

// Without the host, a key starts step 0 on its own sample and the free clock runs on from
// there: at 120 bpm and 1/16 a step every 6000 samples at 48 kHz; the display flag follows.
TEST (SequencerClock, AKeyStartsTheFreeClockOnItsSample)
{
    std::atomic<bool> playing { false };
    SequencerClock clock (playing);
    ClockSettings s;
    s.on = true;
    s.rate = 2; // 1/16

    clock.startChunk (false, 0.0, 120.0, 48000.0, 0, s);
    clock.keyDown (62, 100, false, 120.0, s);
    EXPECT_TRUE (playing);
    EXPECT_EQ (clock.root(), 62);
    EXPECT_EQ (stepsIn (clock, 12000, s), (std::vector<int> { 100, 6100 }));
    clock.endChunk (false, 12000);

    clock.startChunk (false, 0.0, 120.0, 48000.0, 12000, s);
    EXPECT_EQ (stepsIn (clock, 12000, s), (std::vector<int> { 100, 6100 }));
    EXPECT_EQ (clock.nextChordId(), 1001);
}

// With the host playing, the clock follows its position; a transport stop stops the
// sequencer whatever the trigger; LATCH keeps it latched until then.
TEST (SequencerClock, FollowsTheHostAndStopsWithIt)
{
    std::atomic<bool> playing { false };
    SequencerClock clock (playing);
    ClockSettings s;
    s.on = true;
    s.trigger = 1; // LATCH

    clock.startChunk (true, 1.0, 120.0, 48000.0, 0, s);
    EXPECT_FALSE (clock.isRunning());
    clock.keyDown (60, 0, true, 120.0, s);
    EXPECT_TRUE (clock.isRunning());
    EXPECT_TRUE (clock.isLatched());
    // 1/16 at 120 bpm: a step every 6000 samples, on the grid of the host's position.
    EXPECT_EQ (stepsIn (clock, 12000, s), (std::vector<int> { 0, 6000 }));
    clock.endChunk (true, 12000);

    clock.startChunk (false, 0.0, 120.0, 48000.0, 0, s);
    EXPECT_FALSE (clock.isRunning());
    EXPECT_FALSE (clock.isLatched());
    EXPECT_FALSE (playing);
}

// Swing delays every odd step by up to half a step.
TEST (SequencerClock, SwingDelaysOddSteps)
{
    std::atomic<bool> playing { false };
    SequencerClock clock (playing);
    ClockSettings s;
    s.on = true;
    s.swing = 100.0f;
    clock.startChunk (false, 0.0, 120.0, 48000.0, 0, s);
    clock.keyDown (60, 0, false, 120.0, s);
    EXPECT_EQ (stepsIn (clock, 24000, s), (std::vector<int> { 0, 9000, 12000, 21000 }));
}
