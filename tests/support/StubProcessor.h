/*
 * Fills in the pure virtual methods of juce::AudioProcessor with inert bodies, so a subclass
 * compiles after overriding just what its test exercises; the inherited constructors let it pick
 * its own buses.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// An audio processor that answers every host question with a plain default, so a
// test processor only writes what it is about.
struct StubProcessor : juce::AudioProcessor
{
    using juce::AudioProcessor::AudioProcessor;

    const juce::String getName() const override { return "Stub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    // Leaves the buffer untouched, so input passes through. Overriding this overload alone would
    // hide the double-precision one, hence the using-declaration.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // One rather than zero, since some hosts cope badly with no programs.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
