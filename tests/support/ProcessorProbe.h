#pragma once

#include "engine/PluginProcessor.h"

// Reads the audio thread's side of the processor (a friend of MarlockProcessor).
struct ProcessorProbe
{
    static const mlx::Pattern& audioPattern (const MarlockProcessor& p) { return p.audioPattern; }
    static int chunkSize (const MarlockProcessor& p) { return p.chunkSize; }
    static const juce::AudioBuffer<float>& scratch (const MarlockProcessor& p) { return p.scratch; }
    static const mlx::Synth& synth (const MarlockProcessor& p) { return p.synth; }
    static bool seqRunning (const MarlockProcessor& p) { return p.seqRunning; }
    static double bpm (const MarlockProcessor& p) { return p.bpm; }
    static int heldCount (const MarlockProcessor& p) { return p.heldCount; }
};
