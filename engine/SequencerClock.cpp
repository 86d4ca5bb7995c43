#include "engine/PluginProcessor.h"

#include "core/ParamIndex.h"
#include "engine/SequencerTables.h"

#include <cmath>

using namespace mlx;

double MarlockProcessor::stepBeats() const
{
    return seqRateBeats (choice (pSeqRate));
}

double MarlockProcessor::swungTime (std::int64_t step) const
{
    const double beats = stepBeats();
    const bool odd = (step & 1) != 0;
    return (double) step * beats + (odd ? param (pSwing) * 0.01 * 0.5 * beats : 0.0);
}

// The first step (after swing) not before `position`.
std::int64_t MarlockProcessor::firstStepFrom (double position) const
{
    const auto k = static_cast<std::int64_t> (std::ceil (position / stepBeats() - 1.0e-9));
    return swungTime (k - 1) >= position ? k - 1 : k;
}

void MarlockProcessor::setSequencerRunning (bool running)
{
    seqRunning = running;
    if (! running)
        seqLatched = false;
    sequencerPlaying = running;
}

void MarlockProcessor::publishChord()
{
    const int count = juce::jlimit (0, 8, synth.chordCount);
    const auto sequence = chordSequence.load (std::memory_order_relaxed);
    chordSequence.store (sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    chordNoteCount = count;
    for (int i = 0; i < 8; ++i)
        chordNotes[(size_t) i] = i < count ? synth.chordNotes[i] : -1;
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

void MarlockProcessor::runClock (int offset)
{
    const int rate = choice (pSeqRate);
    const bool seqOn = toggle (pSeqOn);
    const bool transportTrigger = choice (pSeqTrigger) == 2;

    if (hostPlaying)
    {
        chunkPpq = hostPpq + offset * beatsPerSample;
        bool resync = true;
        if (wasPlaying)
            resync = std::abs (chunkPpq - expectedHostPpq) > 0.001;
        else if (seqOn && transportTrigger)
            setSequencerRunning (true);

        if (seqRunning)
        {
            if (resync || rate != lastRateIndex)
                stepIndex = firstStepFrom (chunkPpq - 1.0e-9);
            lastRateIndex = rate;
            if (! seqOn)
                setSequencerRunning (false);
        }
        else
        {
            lastRateIndex = rate;
            if (seqOn && transportTrigger)
            {
                setSequencerRunning (true);
                stepIndex = firstStepFrom (chunkPpq - 1.0e-9);
            }
        }
        wasPlaying = true;
    }
    else
    {
        chunkPpq = freeRunPpq;
        if (wasPlaying)
        {
            if (seqRunning)
                setSequencerRunning (false);
        }
        else if (seqRunning)
        {
            if (rate != lastRateIndex)
                stepIndex = firstStepFrom (chunkPpq);
            if (! seqOn)
                setSequencerRunning (false);
        }
        lastRateIndex = rate;
        wasPlaying = false;
    }
}

void MarlockProcessor::processChunk (float* left, float* right, int numSamples, juce::MidiBuffer& midi, int offset)
{
    chunkOffset = offset;
    synth.chunkOffset = offset;
    synth.renderedTo = 0;
    beatsPerSample = bpm / 60.0 / sampleRate;

    runClock (offset);

    for (int ch = 0; ch < 6; ++ch)
        scratch.clear (ch, 0, numSamples);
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
    runEffects (left, right, numSamples);

    const double next = chunkPpq + numSamples * beatsPerSample;
    if (hostPlaying)
        expectedHostPpq = next;
    else
        freeRunPpq = next;
}

void MarlockProcessor::advance (int t)
{
    // A chunk never fires more steps than it could hold at the fastest tempo and rate,
    // so a hostile clock cannot keep the audio thread here.
    int budget = 2 + t / 16;

    while (seqRunning && beatsPerSample > 0.0 && std::isfinite (beatsPerSample))
    {
        const double beats = stepBeats();
        const double T = (swungTime (stepIndex) - chunkPpq) / beatsPerSample;
        if (! (T < t))
            break;
        const int s = static_cast<int> (std::ceil (std::max (T, -1.0) - 1.0e-6));
        if (s >= t)
            break;
        if (--budget < 0)
        {
            stepIndex = firstStepFrom (chunkPpq + t * beatsPerSample);
            break;
        }

        renderUntil (std::max (s, renderPos));

        int pos[numLanes];
        for (int l = 0; l < numLanes; ++l)
        {
            const auto len = static_cast<std::int64_t> (juce::jlimit (1, maxSteps, audioPattern.lanes[l].length));
            pos[l] = static_cast<int> (((stepIndex % len) + len) % len);
            laneSteps[(size_t) l] = pos[l];
        }
        ++stepSerial;

        const auto lane = [this, &pos] (int l) { return audioPattern.lanes[l].values[pos[l]]; };

        bool plays = lane (0) >= 0.5f;
        if (plays)
        {
            const float chance = lane (7);
            if (chance < 99.5f && chanceRandom.nextFloat() * 100.0f >= chance)
                plays = false;
        }

        if (plays)
        {
            stepCounter = (stepCounter + 1) % 1000000;

            int root = choice (pRootNote);
            if (heldCount > 0)
                root = heldKeys[(size_t) heldCount - 1];
            else if (seqLatched || choice (pSeqTrigger) != 2)
                root = seqRoot;

            ChordEvent event;
            event.id = 1000 + stepCounter;
            event.root = juce::jlimit (12, 108, root + juce::roundToInt (lane (2)));
            event.velocity = lane (3) / 127.0f;
            event.cutoffOffset = lane (4);
            event.echoSend = lane (5) * 0.01f;
            event.spaceSend = lane (6) * 0.01f;
            event.gateSamples = std::max (1, static_cast<int> (beats * lane (1) / beatsPerSample));

            synth.start (event, chordShape, synthSettings);
            publishChord();
        }
        ++stepIndex;
    }

    renderUntil (t);
}

void MarlockProcessor::renderUntil (int t)
{
    const float depth = param (pMove) * 0.01f * 30.0f;
    const double cycle = moveRateBeats (choice (pMoveRate));

    while (renderPos < t)
    {
        const int n = std::min (t - renderPos, 64);
        synthSettings.move = depth > 0.0f
                                 ? (float) std::sin (juce::MathConstants<double>::twoPi * (chunkPpq + renderPos * beatsPerSample) / cycle) * depth
                                 : 0.0f;
        synth.render (scratch.getWritePointer (0, 0), scratch.getWritePointer (1, 0),
                      scratch.getWritePointer (2, 0), scratch.getWritePointer (3, 0),
                      scratch.getWritePointer (4, 0), scratch.getWritePointer (5, 0),
                      renderPos, n, synthSettings);
        renderPos += n;
    }
}
