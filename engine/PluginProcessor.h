#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "core/Params.h"
#include "core/Pattern.h"
#include "engine/Chorus.h"
#include "engine/Drive.h"
#include "engine/SpaceReverb.h"
#include "engine/TapeEcho.h"

#include <array>
#include <atomic>
#include <cstdint>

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
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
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

    std::array<std::atomic<float>*, mlx::numParams> rawParams {};

    mlx::Pattern pattern = mlx::defaultPattern();
    juce::String presetName { "Init" };
    juce::String presetKey;
    mlx::ParamValues presetValues = mlx::defaultValues();
    mlx::Pattern presetPattern = mlx::defaultPattern();

private:
    friend struct ProcessorProbe; // tests look at the audio thread's side

    // Takes a pending pattern if the lock is free; never waits.
    void takePendingPattern();

    // The effect chain, in the order a chunk runs it.
    mlx::fx::Drive drive;
    mlx::fx::Chorus chorus;
    mlx::fx::TapeEcho echo;
    twk::space::SpaceReverb space;

    mlx::ParamValues paramSnapshot {};
    mlx::Pattern audioPattern = mlx::defaultPattern();
    juce::AudioBuffer<float> scratch;
    int chunkSize = 0;
    int renderPos = 0;
    int chunkOffset = 0;
    double sampleRate = 44100.0;
    bool hostPlaying = false;
    double hostPpq = 0.0;
    double bpm = 120.0;

    // Output stage gains, glided across chunks.
    float pumpGain = 1.0f;
    float volumeGain = 1.0f;

    juce::Random chanceRandom { 99 };

    juce::SpinLock patternLock;
    mlx::Pattern pendingPattern = mlx::defaultPattern();
    std::atomic<bool> patternPending { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlockProcessor)
};
