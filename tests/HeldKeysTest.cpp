#include <gtest/gtest.h>

#include "engine/HeldKeys.h"

using mlx::HeldKeys;

// Keys in the order pressed, newest last; a key pressed again moves to the end; a 17th
// distinct key is not recorded, and releasing it changes nothing.
TEST (HeldKeys, KeepsTheOrderAndTheCapacity)
{
    HeldKeys keys;
    for (int k = 0; k < 16; ++k)
        keys.press (40 + k);
    EXPECT_EQ (keys.count(), 16);
    EXPECT_EQ (keys.newest(), 55);

    keys.press (90); // a 17th key
    EXPECT_EQ (keys.count(), 16);
    EXPECT_FALSE (keys.isHeld (90));
    keys.release (90);
    EXPECT_EQ (keys.count(), 16);

    keys.press (40); // again: now the newest
    EXPECT_EQ (keys.newest(), 40);
    keys.release (40);
    EXPECT_EQ (keys.newest(), 55);
    EXPECT_FALSE (keys.isHeld (40));
    EXPECT_EQ (keys.count(), 15);
}

// The pedal holds released keys until it comes up; pressing a sustained key again takes
// it from the pedal; all notes off forgets held and sustained keys but not the pedal.
TEST (HeldKeys, ThePedalHoldsReleasedKeys)
{
    HeldKeys keys;
    keys.setPedal (true);
    keys.press (60);
    keys.release (60);
    keys.sustain (60);
    keys.press (64);
    keys.release (64);
    keys.sustain (64);
    keys.press (64); // struck again while sustained

    EXPECT_TRUE (keys.takeSustained (60));
    EXPECT_FALSE (keys.takeSustained (60)); // taken once
    EXPECT_FALSE (keys.takeSustained (64));

    keys.sustain (67);
    keys.clear();
    EXPECT_EQ (keys.count(), 0);
    EXPECT_FALSE (keys.takeSustained (67));
    EXPECT_TRUE (keys.pedalDown());
    keys.reset();
    EXPECT_FALSE (keys.pedalDown());
}
