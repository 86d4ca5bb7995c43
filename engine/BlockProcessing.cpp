#include "engine/PluginProcessor.h"

#include "core/ParamIndex.h"
#include "engine/MidiCheck.h"
#include "engine/SequencerTables.h"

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

    chordShape = mlx::ChordShape::from (paramSnapshot);
    synthSettings = mlx::SynthSettings::from (paramSnapshot);
    synthSettings.pitchBend = pitchBend;
    synthSettings.modWheel = modWheel;
}

void MarlockProcessor::readTransport()
{
    hostPlaying = false;
    hostPpq = 0.0;
    bpm = 120.0;

    auto* head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (! position.hasValue())
        return;

    // What is not finite (or absurdly far) counts as absent.
    if (const auto tempo = position->getBpm(); tempo.hasValue() && std::isfinite (*tempo))
        bpm = *tempo < 20.0 ? 20.0 : std::min (*tempo, 999.0);

    hostPlaying = position->getIsPlaying();
    if (hostPlaying)
    {
        const auto ppq = position->getPpqPosition();
        if (ppq.hasValue() && std::isfinite (*ppq) && std::abs (*ppq) <= maxHostPpq)
            hostPpq = *ppq;
        else
            hostPlaying = false;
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
    publishSoundingNotes();
}

void MarlockProcessor::publishSoundingNotes()
{
    std::uint64_t mask[2] {};
    for (const auto& v : instrument.synth.voices)
    {
        if (! v.active || v.releasing || v.startDelay != 0)
            continue;
        const int note = juce::jlimit (0, 127, juce::roundToInt (v.targetPitch));
        mask[note / 64] |= std::uint64_t (1) << (note % 64);
    }
    soundingNotes[0] = mask[0];
    soundingNotes[1] = mask[1];
}

void MarlockProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (! buffer.hasBeenCleared())
        buffer.clear();

    // Keys released while bypassed still end their chords, so nothing is left
    // sounding when bypass ends.
    bypassing = true;
    for (const auto metadata : midi)
    {
        if (! mlx::isWellFormedMidi (metadata.data, metadata.numBytes))
            continue;
        const auto message = metadata.getMessage();
        if (message.isNoteOff() || message.isAllNotesOff() || message.isAllSoundOff()
            || message.isSustainPedalOff())
            handleMidi (message, 0);
    }
    bypassing = false;

    midiOutQueue.clear();
    instrument.synth.forgetMidiNotes();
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

mlx::ClockSettings MarlockProcessor::clockSettings() const
{
    return mlx::ClockSettings::from (paramSnapshot);
}

void MarlockProcessor::processChunk (float* left, float* right, int numSamples, juce::MidiBuffer& midi, int offset)
{
    chunkOffset = offset;
    clock.startChunk (hostPlaying, hostPpq, bpm, sampleRate, offset, clockSettings());
    instrument.beginChunk (offset, numSamples);
    renderPos = 0;

    // Events stamped outside the block are clamped into it, so a late note-off still
    // ends its chord; a MIDI-only block of 0 samples handles all of them at once.
    const int lastBlockSample = juce::jmax (0, blockSamples - 1);
    for (const auto metadata : midi)
    {
        const int p = juce::jlimit (0, lastBlockSample, metadata.samplePosition);
        if (numSamples > 0 && (p < offset || p >= offset + numSamples))
            continue;
        const int t = numSamples > 0 ? p - offset : 0;
        advance (t);
        handleMidi (metadata.getMessage(), t);
    }

    advance (numSamples);
    const float peak = instrument.finishChunk (left, right, numSamples, paramSnapshot, bpm,
                                               { clock.position(), clock.beatsPerSample() });
    outputPeak = std::max (0.9f * outputPeak.load(), peak);
    clock.endChunk (hostPlaying, numSamples);
}

void MarlockProcessor::advance (int t)
{
    // A chunk never fires more steps than it could hold at the fastest tempo and rate.
    int budget = 2 + t / 16;
    const auto settings = clockSettings();
    for (int s = 0; clock.stepDue (t, budget, settings, s);)
    {
        renderUntil (std::max (s, renderPos));
        fireStep (settings);
        clock.nextStep();
    }
    renderUntil (t);
}

// The step that came due: every lane moves on; the step makes a chord when its gate is
// on and its chance draw lets it.
void MarlockProcessor::fireStep (const mlx::ClockSettings& settings)
{
    using namespace mlx;
    int pos[numLanes];
    for (int l = 0; l < numLanes; ++l)
    {
        const auto len = static_cast<std::int64_t> (juce::jlimit (1, maxSteps, audioPattern.lanes[l].length));
        pos[l] = static_cast<int> (((clock.step() % len) + len) % len);
        laneSteps[(size_t) l] = pos[l];
    }
    ++stepSerial;

    const auto lane = [this, &pos] (int l) { return audioPattern.lanes[l].values[pos[l]]; };
    if (lane (Lane::steps) < 0.5f)
        return;
    const float chance = lane (Lane::chance);
    if (chance < 99.5f && chanceRandom.nextFloat() * 100.0f >= chance)
        return;

    int root = choice (pRootNote);
    if (heldKeys.count() > 0)
        root = heldKeys.newest();
    else if (clock.isLatched() || settings.trigger != 2)
        root = clock.root();

    ChordEvent event;
    event.id = clock.nextChordId();
    event.root = juce::jlimit (12, 108, root + juce::roundToInt (lane (Lane::note)));
    event.velocity = lane (Lane::velocity) / 127.0f;
    event.cutoffOffset = lane (Lane::cutoff);
    event.echoSend = lane (Lane::delay) * 0.01f;
    event.spaceSend = lane (Lane::reverb) * 0.01f;
    event.gateSamples = std::max (1, static_cast<int> (clock.stepBeats (settings) * lane (Lane::length) / clock.beatsPerSample()));

    instrument.synth.start (event, chordShape, synthSettings);
    publishChord();
}

void MarlockProcessor::renderUntil (int t)
{
    using namespace mlx;
    const float depth = param (pMove) * 0.01f * 30.0f;
    const double cycle = moveRateBeats (choice (pMoveRate));

    while (renderPos < t)
    {
        const int n = std::min (t - renderPos, Synth::maxSlice);
        const double position = clock.position() + renderPos * clock.beatsPerSample();
        synthSettings.move = depth > 0.0f ? (float) std::sin (juce::MathConstants<double>::twoPi * position / cycle) * depth
                                          : 0.0f;
        instrument.render (renderPos, n, synthSettings);
        renderPos += n;
    }
}

void MarlockProcessor::publishChord()
{
    const auto& synth = instrument.synth;
    const int count = juce::jlimit (0, 8, synth.chordCount);
    const auto sequence = chordSequence.load (std::memory_order_relaxed);
    chordSequence.store (sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    chordNoteCount = count;
    for (int i = 0; i < 8; ++i)
        chordNotes[(size_t) i] = i < count ? synth.chordNotes[(size_t) i] : -1;
    chordRoot = synth.chordRoot;
    chordSequence.store (sequence + 2, std::memory_order_release);
    ++chordSerial;
}

mlx::ChordFeedback MarlockProcessor::publishedChord() const noexcept
{
    mlx::ChordFeedback chord;
    for (;;)
    {
        const auto before = chordSequence.load (std::memory_order_acquire);
        if ((before & 1) != 0)
            continue; // a publication is under way; it takes a few stores
        chord.count = chordNoteCount.load (std::memory_order_relaxed);
        for (size_t i = 0; i < chord.notes.size(); ++i)
            chord.notes[i] = chordNotes[i].load (std::memory_order_relaxed);
        chord.root = chordRoot.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        if (chordSequence.load (std::memory_order_relaxed) == before)
            return chord;
    }
}
