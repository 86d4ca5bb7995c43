#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "core/Params.h"
#include "core/Pattern.h"
#include "core/Realtime.h"
#include "engine/ChordEvent.h"
#include "engine/ChordFeedback.h"
#include "engine/MidiOutBuffer.h"
#include "engine/MidiOutQueue.h"
#include "engine/HeldKeys.h"
#include "engine/Instrument.h"
#include "engine/SequencerClock.h"
#include "engine/SynthSettings.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace mlx
{
struct PresetInfo;
}

// The instrument: parameters, the on-screen keyboard's merge, the pattern mailbox,
// the display feedback the editor polls and the record of the current preset.
class MarlockProcessor : public juce::AudioProcessor
{
public:
    MarlockProcessor();
    ~MarlockProcessor() override;

    const juce::String getName() const override { return "Marlock"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) MARLOCK_NONBLOCKING override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) MARLOCK_NONBLOCKING override;
    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Sets parameter `index` to its legal value as one host-notified gesture.
    void setParam (int index, float value);
    mlx::ParamValues currentValues() const;
    bool soundChangedSincePreset() const;

    // Replaces the current pattern and hands a copy to the audio thread.
    void setPattern (const mlx::Pattern& p);

    // Makes a preset the current sound; a user file that cannot be read changes nothing.
    // True when the preset was applied.
    bool loadPreset (const mlx::PresetInfo& preset);

    juce::AudioProcessorValueTreeState apvts;
    juce::MidiKeyboardState keyboardState;
    juce::ChangeBroadcaster patternBroadcaster;

    // Display feedback, written by the audio thread and polled by the editor.
    std::atomic<int> chordRoot { 57 };
    std::atomic<int> chordSerial { 0 };
    std::atomic<int> chordNoteCount { 0 };
    std::array<std::atomic<int>, 8> chordNotes {};
    std::array<std::atomic<int>, mlx::numLanes> laneSteps {};
    std::atomic<int> stepSerial { 0 };
    std::atomic<bool> sequencerPlaying { false };
    std::array<std::atomic<std::uint64_t>, 2> soundingNotes {};
    std::atomic<float> outputPeak { 0.0f };

    // The published chord read whole, never half of one chord and half of the next
    // (the atomics above one by one may be caught mid-publication). Any thread.
    mlx::ChordFeedback publishedChord() const noexcept;

    std::array<std::atomic<float>*, mlx::numParams> rawParams {};

    mlx::Pattern pattern = mlx::defaultPattern();
    juce::String presetName { "Init" };
    juce::String presetKey;
    mlx::ParamValues presetValues = mlx::defaultValues();
    mlx::Pattern presetPattern = mlx::defaultPattern();

private:
    friend struct ProcessorProbe; // tests look at the audio thread's side

    // Takes a pending pattern if the lock is free; never waits.
    void takePendingPattern() MARLOCK_NONBLOCKING;
    void takeSnapshot() MARLOCK_NONBLOCKING;
    void readTransport() MARLOCK_NONBLOCKING;
    void publishSoundingNotes() MARLOCK_NONBLOCKING;

    // One chunk of at most chunkSize samples: clock, MIDI at its samples, steps, render, effects.
    void processChunk (float* left, float* right, int numSamples, juce::MidiBuffer& midi, int offset) MARLOCK_NONBLOCKING;
    void handleMidi (const juce::MidiMessage& message, int sample) MARLOCK_NONBLOCKING;
    void releaseKey (int key) MARLOCK_NONBLOCKING;
    void releaseVoicesOf (int eventId) MARLOCK_NONBLOCKING;
    void advance (int sample) MARLOCK_NONBLOCKING;
    void fireStep (const mlx::ClockSettings& clockSettings) MARLOCK_NONBLOCKING;
    void renderUntil (int sample) MARLOCK_NONBLOCKING;
    void publishChord() MARLOCK_NONBLOCKING;
    mlx::ClockSettings clockSettings() const MARLOCK_NONBLOCKING;

    float param (int index) const { return paramSnapshot[(size_t) index]; }
    int choice (int index) const { return juce::roundToInt (paramSnapshot[(size_t) index]); }
    bool toggle (int index) const { return paramSnapshot[(size_t) index] > 0.5f; }

    // The synth, the effects and the output stage; the sequencer clock; the held keys.
    mlx::Instrument instrument;
    mlx::SequencerClock clock { sequencerPlaying };
    mlx::HeldKeys heldKeys;

    mlx::ParamValues paramSnapshot {};
    mlx::SynthSettings synthSettings;
    mlx::ChordShape chordShape;
    mlx::Pattern audioPattern = mlx::defaultPattern();
    // The block's well-formed events when the host's buffer holds any that are not.
    juce::MidiBuffer checkedMidi;
    int chunkSize = 0;
    int blockSamples = 0;
    int renderPos = 0;
    int chunkOffset = 0;
    mlx::MidiOutQueue midiOutQueue;
    mlx::OutNoteCounts outNoteCounts {};
    mlx::MidiOutBuffer midiOut;
    double sampleRate = 44100.0;
    bool hostPlaying = false;
    double hostPpq = 0.0;
    double bpm = 120.0;

    // MIDI input, audio thread only.
    int chordKey = -1;
    float modWheel = 0.0f;
    float pitchBend = 0.0f;
    bool bypassing = false; // processBlockBypassed is handling its releases

    juce::Random chanceRandom { 99 };

    // Odd while the audio thread publishes a chord; readers of the whole chord retry
    // when it was odd or changed while they read.
    std::atomic<std::uint32_t> chordSequence { 0 };

    juce::SpinLock patternLock;
    mlx::Pattern pendingPattern = mlx::defaultPattern();
    std::atomic<bool> patternPending { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlockProcessor)
};
