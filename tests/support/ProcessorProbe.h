#pragma once

#include "engine/PluginProcessor.h"

// Reads the audio thread's side of the processor (a friend of MarlockProcessor);
// one switch turns the effects' resting shortcut off for comparisons.
struct ProcessorProbe
{
    static const mlx::Pattern& audioPattern (const MarlockProcessor& p) { return p.audioPattern; }
    static int chunkSize (const MarlockProcessor& p) { return p.chunkSize; }
    static const juce::AudioBuffer<float>& scratch (const MarlockProcessor& p) { return p.instrument.scratchChannels(); }
    static const mlx::Synth& synth (const MarlockProcessor& p) { return p.instrument.synth; }
    static bool seqRunning (const MarlockProcessor& p) { return p.clock.isRunning(); }
    static double bpm (const MarlockProcessor& p) { return p.bpm; }
    static int heldCount (const MarlockProcessor& p) { return p.heldKeys.count(); }
    static bool sustainPedal (const MarlockProcessor& p) { return p.heldKeys.pedalDown(); }
    // Whether the pattern mailbox's lock is free now (a stuck lock would hang setPattern).
    static bool patternLockIsFree (MarlockProcessor& p)
    {
        if (! p.patternLock.tryEnter())
            return false;
        p.patternLock.exit();
        return true;
    }
    static bool echoRested (const MarlockProcessor& p) { return p.instrument.echo.lastChunkRested(); }
    static bool spaceRested (const MarlockProcessor& p) { return p.instrument.space.lastChunkRested(); }
    // Publishes a chord for the display as the audio thread does after a chord starts.
    static void publishChord (MarlockProcessor& p, const std::array<int, 8>& notes, int count, int root)
    {
        p.instrument.synth.chordNotes = notes;
        p.instrument.synth.chordCount = count;
        p.instrument.synth.chordRoot = root;
        p.publishChord();
    }
    // Makes the processor render with another copy of the vector kernels (after prepareToPlay).
    static void useKernels (MarlockProcessor& p, const mlx::Kernels& kernels) { p.instrument.setKernels (kernels); }
    // Runs the echo and the reverb without their resting shortcut.
    static void useFullEffectPaths (MarlockProcessor& p)
    {
        p.instrument.echo.setAlwaysFullPath (true);
        p.instrument.space.setAlwaysFullPath (true);
    }
};
