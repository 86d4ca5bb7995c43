#pragma once

#include "look/ChordDisplay.h"
#include "look/Meter.h"

// Runs the widgets' 30 Hz polls on the test thread, one tick per call (a friend of each widget).
struct LookProbe
{
    static void tick (Meter& meter) { meter.timerCallback(); }
    static void tick (ChordDisplay& display) { display.timerCallback(); }
};
