/*
 * Turns channel messages into chords, sequencer clock commands and control values. A note first
 * updates heldKeys; with the sequencer on it then concerns the clock, otherwise it starts or ends
 * a chord directly. An event's id is its key, which is how a release finds its voices, and
 * chordKey remembers the key whose chord was started last, which decides what a release does
 * outside poly mode. Mod wheel and pitch bend go both to the synth settings and to the MIDI out
 * queue.
 */
#include "engine/PluginProcessor.h"

#include "core/ParamIndex.h"

using namespace mlx;

void MarlockProcessor::releaseVoicesOf (int eventId)
{
    for (auto& v : instrument.synth.voices)
        if (v.active && ! v.releasing && v.eventId == eventId)
            instrument.synth.releaseVoice (v);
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

    // Under bypass no chord starts: it could send no note-on, yet would sound when
    // bypass ends. The released key's chord ends as if no key were held.
    if (heldKeys.count() > 0 && ! bypassing)
    {
        // handleMidi has already taken the released key off the list, so the newest is another
        // key: with 60 and 64 down, letting go of 64 restarts on 60. The list keeps no velocities,
        // hence the fixed 0.8.
        const int newest = heldKeys.newest();
        ChordEvent event;
        event.id = newest;
        event.root = newest;
        event.velocity = 0.8f;
        instrument.synth.start (event, chordShape, synthSettings);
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

    // JUCE reports a note-on with velocity 0 as a note-off, so it takes the next branch instead.
    if (message.isNoteOn())
    {
        const int key = message.getNoteNumber();
        heldKeys.press (key);

        if (toggle (pSeqOn))
        {
            clock.keyDown (key, t, hostPlaying, bpm, clockSettings());
            return;
        }

        ChordEvent event;
        event.id = key;
        event.root = key;
        event.velocity = message.getVelocity() / 127.0f;
        instrument.synth.start (event, chordShape, synthSettings);
        chordKey = key;
        publishChord();
        return;
    }

    if (message.isNoteOff())
    {
        const int key = message.getNoteNumber();
        heldKeys.release (key);

        if (toggle (pSeqOn))
        {
            // The last key up stops the clock under trigger 0, and under trigger 2 only while the
            // host is not playing.
            const int trigger = choice (pSeqTrigger);
            if (heldKeys.count() == 0 && (trigger == 0 || (trigger == 2 && ! hostPlaying)))
                clock.setRunning (false);
            // A chord the key played before the sequencer was switched on still ends.
            releaseVoicesOf (key);
            return;
        }

        if (heldKeys.pedalDown())
            heldKeys.sustain (key);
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
            heldKeys.setPedal (value >= 64);
            // Pedal up ends the chords of keys let go earlier. takeSustained runs first in the
            // test, so a mark is cleared even when the key is held.
            if (! heldKeys.pedalDown())
                for (int key = 0; key < 128; ++key)
                    if (heldKeys.takeSustained (key) && ! heldKeys.isHeld (key))
                        releaseKey (key);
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
            for (auto& v : instrument.synth.voices)
                if (v.active && ! v.releasing)
                    instrument.synth.releaseVoice (v);
            clock.setRunning (false);
            heldKeys.clear();
        }
        return;
    }

    if (message.isPitchWheel())
    {
        const int v = message.getPitchWheelValue();
        // The 14-bit wheel centres on 8192: 0 gives -2, 8192 gives 0 and 16383 just under +2.
        pitchBend = (v - 8192) / 8192.0f * 2.0f;
        synthSettings.pitchBend = pitchBend;
        MidiOutEvent bend;
        bend.time = chunkOffset + t;
        bend.type = MidiOutEvent::pitchBend;
        bend.value = v;
        midiOutQueue.push (bend);
    }
}
