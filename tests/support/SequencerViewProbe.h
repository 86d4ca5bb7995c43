/*
 * Static accessors hand a test the view's fields, and one call runs its timer callback directly.
 */
#pragma once

#include "engine/PluginProcessor.h"
#include "window/SequencerView.h"

// Reaches the sequencer editor's working state (a friend of SequencerView).
struct SequencerViewProbe
{
    static const mlx::Pattern& pattern (const SequencerView& v) { return v.pattern; }
    // Non-const, so a test can reseed the view's generator and get repeatable draws.
    static juce::Random& random (SequencerView& v) { return v.random; }
    static mlx::Style lastStyle (const SequencerView& v) { return v.lastStyle; }
    static int activeLane (const SequencerView& v) { return v.activeLane; }
    static const juce::Image& layer (const SequencerView& v) { return v.layer; }
    static const int* laneStep (const SequencerView& v) { return v.laneStep; }
    static bool running (const SequencerView& v) { return v.running; }
    // Steps the view synchronously, without waiting on a message loop.
    static void tick (SequencerView& v) { v.timerCallback(); }
};
