#include "engine/PluginProcessor.h"

#include "engine/MidiCheck.h"

#include <cmath>

namespace
{
// Positions beyond this many quarter notes (millennia at any tempo) are treated as
// absent, so step arithmetic stays in range.
constexpr double maxHostPpq = 1.0e12;
} // namespace

void MarlockProcessor::takeSnapshot()
{
    for (size_t i = 0; i < paramSnapshot.size(); ++i)
        paramSnapshot[i] = rawParams[i]->load();
}

void MarlockProcessor::readTransport()
{
    transport = {};

    auto* head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (! position.hasValue())
        return;

    // What is not finite (or absurdly far) counts as absent.
    if (const auto tempo = position->getBpm(); tempo.hasValue() && std::isfinite (*tempo))
        transport.bpm = *tempo < 20.0 ? 20.0 : std::min (*tempo, 999.0);

    transport.playing = position->getIsPlaying();
    if (transport.playing)
    {
        const auto ppq = position->getPpqPosition();
        if (ppq.hasValue() && std::isfinite (*ppq) && std::abs (*ppq) <= maxHostPpq)
            transport.ppq = *ppq;
        else
            transport.playing = false;
    }
}

void MarlockProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    if (chunkSize <= 0 || buffer.getNumChannels() == 0)
    {
        // Not prepared yet: nothing can be rendered, and nothing of ours changes.
        buffer.clear();
        midi.clear();
        return;
    }

    blockSamples = n;

    // Every message is checked at the door: bytes from a host that do not form a
    // complete channel message reach neither the keyboard state nor the per-key arrays.
    auto& input = mlx::wellFormedMidi (midi, checkedMidi);
    {
        // The on-screen keyboard's merge takes the framework's own lock, by design.
        [[maybe_unused]] const mlx::FrameworkLockScope frameworkLock;
        keyboardState.processNextMidiBuffer (input, 0, n, true);
    }
    takePendingPattern();
    takeSnapshot();
    readTransport();
    performance.beginBlock (paramSnapshot, transport);

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    if (n == 0)
    {
        // A MIDI-only block: its events are still handled, so no key release is lost.
        processChunk (left, right, 0, input, 0);
    }
    for (int s = 0; s < n; s += chunkSize)
        processChunk (left + s, right != nullptr ? right + s : nullptr, std::min (n - s, chunkSize), input, s);

    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    // Incoming events never pass through: the host's buffer gets the generated ones.
    mlx::emitMidiOut (midiOutQueue, outNoteCounts, midiOut.start(), n);
    midiOut.handOver (midi);
    mlx::publishSoundingNotes (feedbackAtomics, instrument.soundingNotes());
}

void MarlockProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (! buffer.hasBeenCleared())
        buffer.clear();

    // Keys released while bypassed still end their chords, so nothing is left
    // sounding when bypass ends.
    performance.beginBypassedBlock();
    for (const auto metadata : midi)
    {
        if (! mlx::isWellFormedMidi (metadata.data, metadata.numBytes))
            continue;
        const auto message = metadata.getMessage();
        if (message.isNoteOff() || message.isAllNotesOff() || message.isAllSoundOff()
            || message.isSustainPedalOff())
            handleMidi (message, 0);
    }

    midiOutQueue.clear();
    instrument.forgetMidiNotes();
    if (chunkSize > 0)
    {
        mlx::closeOpenNotes (outNoteCounts, midiOut.start());
        midiOut.handOver (midi);
    }
    else
    {
        midi.clear();
        mlx::closeOpenNotes (outNoteCounts, midi); // not prepared: nothing was ever sent
    }
}

void MarlockProcessor::processChunk (float* left, float* right, int numSamples, juce::MidiBuffer& midi, int offset)
{
    instrument.beginChunk (offset, numSamples);
    performance.beginChunk (offset);

    // Events stamped outside the block are clamped into it, so a late note-off still
    // ends its chord; a MIDI-only block of 0 samples handles all of them at once.
    const int lastBlockSample = juce::jmax (0, blockSamples - 1);
    for (const auto metadata : midi)
    {
        const int p = juce::jlimit (0, lastBlockSample, metadata.samplePosition);
        if (numSamples > 0 && (p < offset || p >= offset + numSamples))
            continue;
        const int t = numSamples > 0 ? p - offset : 0;
        performance.advance (t);
        handleMidi (metadata.getMessage(), t);
    }

    performance.advance (numSamples);
    const float peak = instrument.finishChunk (left, right, numSamples, paramSnapshot, transport.bpm,
                                               performance.chunkTime());
    mlx::publishPeak (feedbackAtomics, peak);
    performance.endChunk (numSamples);
}

void MarlockProcessor::handleMidi (const juce::MidiMessage& message, int t)
{
    if (message.isNoteOn())
        performance.noteOn (message.getNoteNumber(), message.getVelocity(), t);
    else if (message.isNoteOff())
        performance.noteOff (message.getNoteNumber());
    else if (message.isController())
        performance.controller (message.getControllerNumber(), message.getControllerValue(), t);
    else if (message.isPitchWheel())
        performance.pitchWheel (message.getPitchWheelValue(), t);
}
