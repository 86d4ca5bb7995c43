#include "engine/PluginProcessor.h"

#include "core/ParamIndex.h"

using namespace mlx;

bool MarlockProcessor::isHeld (int key) const
{
    for (int i = 0; i < heldCount; ++i)
        if (heldKeys[(size_t) i] == key)
            return true;
    return false;
}

void MarlockProcessor::removeHeldKey (int key)
{
    int kept = 0;
    for (int i = 0; i < heldCount; ++i)
        if (heldKeys[(size_t) i] != key)
            heldKeys[(size_t) kept++] = heldKeys[(size_t) i];
    heldCount = kept;
}

void MarlockProcessor::releaseVoicesOf (int eventId)
{
    for (auto& v : synth.voices)
        if (v.active && ! v.releasing && v.eventId == eventId)
            synth.releaseVoice (v);
}

void MarlockProcessor::releaseKey (int key)
{
    if (choice (pPlayMode) == SynthSettings::poly)
    {
        releaseVoicesOf (key);
        return;
    }

    if (key != chordKey)
    {
        // A chord this key played before the switch to MONO or LEGATO still ends.
        releaseVoicesOf (key);
        return;
    }

    if (heldCount > 0)
    {
        const int newest = heldKeys[(size_t) heldCount - 1];
        ChordEvent event;
        event.id = newest;
        event.root = newest;
        event.velocity = 0.8f;
        synth.start (event, chordShape, synthSettings);
        chordKey = newest;
        publishChord();
        return;
    }
    releaseVoicesOf (key);
}

void MarlockProcessor::handleMidi (const juce::MidiMessage& message, int t)
{
    // Bytes are checked where they come in; the bound here keeps the per-key arrays safe
    // whoever calls.
    if (message.isNoteOnOrOff() && ! juce::isPositiveAndBelow (message.getNoteNumber(), 128))
        return;

    if (message.isNoteOn())
    {
        const int key = message.getNoteNumber();
        removeHeldKey (key);
        if (heldCount < maxHeldKeys)
            heldKeys[(size_t) heldCount++] = key;
        sustainedKeys[(size_t) key] = false;

        if (toggle (pSeqOn))
        {
            seqRoot = key;
            if (! seqRunning)
            {
                setSequencerRunning (true);
                if (hostPlaying)
                {
                    stepIndex = firstStepFrom (chunkPpq + t * beatsPerSample - bpm * 0.035 / 60.0);
                }
                else
                {
                    chunkPpq = -t * beatsPerSample;
                    stepIndex = 0;
                }
            }
            if (choice (pSeqTrigger) == 1)
                seqLatched = true;
            return;
        }

        ChordEvent event;
        event.id = key;
        event.root = key;
        event.velocity = message.getVelocity() / 127.0f;
        synth.start (event, chordShape, synthSettings);
        chordKey = key;
        publishChord();
        return;
    }

    if (message.isNoteOff())
    {
        const int key = message.getNoteNumber();
        removeHeldKey (key);

        if (toggle (pSeqOn))
        {
            const int trigger = choice (pSeqTrigger);
            if (heldCount == 0 && (trigger == 0 || (trigger == 2 && ! hostPlaying)))
                setSequencerRunning (false);
            // A chord the key played before the sequencer was switched on still ends.
            releaseVoicesOf (key);
            return;
        }

        if (sustainPedal)
            sustainedKeys[(size_t) key] = true;
        else
            releaseKey (key);
        return;
    }

    if (message.isController())
    {
        const int number = message.getControllerNumber();
        const int value = message.getControllerValue();

        if (number == 64)
        {
            sustainPedal = value >= 64;
            if (! sustainPedal)
            {
                for (int key = 0; key < 128; ++key)
                {
                    if (! sustainedKeys[(size_t) key])
                        continue;
                    sustainedKeys[(size_t) key] = false;
                    if (! isHeld (key))
                        releaseKey (key);
                }
            }
            return;
        }

        if (number == 1)
        {
            modWheel = value / 127.0f;
            synthSettings.modWheel = modWheel;
            MidiOutEvent cc;
            cc.time = chunkOffset + t;
            cc.type = MidiOutEvent::controller;
            cc.data = 1;
            cc.value = value;
            midiOutQueue.push (cc);
            return;
        }

        if (number == 123 || number == 120)
        {
            for (auto& v : synth.voices)
                if (v.active && ! v.releasing)
                    synth.releaseVoice (v);
            setSequencerRunning (false);
            heldCount = 0;
            sustainedKeys.fill (false);
        }
        return;
    }

    if (message.isPitchWheel())
    {
        const int v = message.getPitchWheelValue();
        pitchBend = (v - 8192) / 8192.0f * 2.0f;
        synthSettings.pitchBend = pitchBend;
        MidiOutEvent bend;
        bend.time = chunkOffset + t;
        bend.type = MidiOutEvent::pitchBend;
        bend.value = v;
        midiOutQueue.push (bend);
    }
}
