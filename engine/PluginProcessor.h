#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "core/Params.h"
#include "core/Pattern.h"
#include "core/Realtime.h"
#include "engine/ChordFeedback.h"
#include "engine/DisplayFeedback.h"
#include "engine/Instrument.h"
#include "engine/MidiOutBuffer.h"
#include "engine/MidiOutQueue.h"
#include "engine/Performance.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace mlx
{
struct PresetInfo;
}

// The plug-in: parameters, the on-screen keyboard's merge, the pattern mailbox, the
// display feedback the editor polls and the record of the current preset. Each block's
// MIDI goes to the performance and its chunks to the instrument; the music is theirs.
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
    juce::AudioProcessorEditor* createEditor() override; // made in window/PluginEntry.cpp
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
    mlx::ChordFeedback publishedChord() const noexcept { return displayFeedback().chord(); }
    // The window's reader of the atomics above. Any thread.
    mlx::DisplayFeedback displayFeedback() const noexcept { return mlx::DisplayFeedback (feedbackAtomics); }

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

    // One chunk of at most chunkSize samples: the performance's events and steps at their
    // samples, then the effects.
    void processChunk (float* left, float* right, int numSamples, juce::MidiBuffer& midi, int offset) MARLOCK_NONBLOCKING;
    // One message at a sample of the chunk, to the performance.
    void handleMidi (const juce::MidiMessage& message, int sample) MARLOCK_NONBLOCKING;

    // Odd while the audio thread publishes a chord (see FeedbackAtomics).
    std::atomic<std::uint32_t> chordSequence { 0 };
    mlx::FeedbackAtomics feedbackAtomics { chordRoot, chordSerial, chordNoteCount, chordNotes, chordSequence,
                                           laneSteps, stepSerial, sequencerPlaying, soundingNotes, outputPeak };

    // The synth, the effects and the output stage; what the player does with them.
    mlx::MidiOutQueue midiOutQueue;
    mlx::Instrument instrument;
    mlx::Performance performance { instrument, midiOutQueue, feedbackAtomics };

    mlx::ParamValues paramSnapshot {};
    mlx::Transport transport;
    // The block's well-formed events when the host's buffer holds any that are not.
    juce::MidiBuffer checkedMidi;
    int chunkSize = 0;
    int blockSamples = 0;
    mlx::OutNoteCounts outNoteCounts {};
    mlx::MidiOutBuffer midiOut;

    juce::SpinLock patternLock;
    mlx::Pattern pendingPattern = mlx::defaultPattern();
    std::atomic<bool> patternPending { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlockProcessor)
};
