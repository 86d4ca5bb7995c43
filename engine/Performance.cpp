/*
 * Plays the instrument from keys, pedal, wheels and the step sequencer. A block starts with
 * beginBlock, which fixes its settings; each chunk then runs beginChunk, an advance to each
 * event's sample before its handler, an advance to the chunk's end, and endChunk. With the
 * sequencer off a key starts its chord directly; with it on, the key goes to the clock, and
 * advance fires the steps that become chords. Both ways meet in startChord, which also publishes
 * the chord.
 */
#include "engine/Performance.h"

#include "core/ParamIndex.h"
#include "engine/Instrument.h"
#include "engine/MidiOutQueue.h"
#include "engine/SequencerTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mlx
{
namespace
{
// A MONO or LEGATO chord handed back to a key still held plays at this velocity.
constexpr float handBackVelocity = 0.8f;

enum Controller : int
{
    modWheelController = 1,
    sustainPedal = 64,
    allSoundOff = 120,
    allNotesOff = 123
};

// The per-key records take keys 0..127 only, whoever calls.
bool isKey (int key) noexcept
{
    return key >= 0 && key < 128;
}

// The values of ClockSettings::trigger that need their own branch here; 1 has none.
enum Trigger : int
{
    keysTrigger = 0,
    transportTrigger = 2
};
} // namespace

MoveSettings MoveSettings::from (const ParamValues& p) noexcept
{
    return { p[pMove] * 0.01f * 30.0f, moveRateBeats (juce::roundToInt (p[pMoveRate])) };
}

float MoveSettings::at (double position) const noexcept
{
    // With a cycle of 8 quarter notes, position 2 is a quarter of the way round and gives the full
    // depth, position 6 the full negative depth.
    return depth > 0.0f ? (float) std::sin (juce::MathConstants<double>::twoPi * position / cycleBeats) * depth : 0.0f;
}

Performance::Performance (Instrument& instrumentToPlay, MidiOutQueue& midiOutQueue, const FeedbackAtomics& atomics) noexcept
    : instrument (instrumentToPlay), midiOut (midiOutQueue), feedback (atomics), clock (atomics.sequencerPlaying)
{
}

void Performance::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    clock.reset();
    heldKeys.reset();
    chordKey = -1;
}

void Performance::beginBlock (const ParamValues& snapshot, const Transport& blockTransport) noexcept
{
    shape = ChordShape::from (snapshot);
    sound = SynthSettings::from (snapshot);
    // The wheels are not parameters, so their last positions are put back after the settings are
    // rebuilt from the snapshot.
    sound.pitchBend = pitchBend;
    sound.modWheel = modWheel;
    clockSettings = ClockSettings::from (snapshot);
    move = MoveSettings::from (snapshot);
    rootNote = juce::roundToInt (snapshot[pRootNote]);
    transport = blockTransport;
    // This undoes beginBypassedBlock, which therefore has to be called after beginBlock.
    bypassed = false;
}

void Performance::beginChunk (int offset) noexcept
{
    chunkOffset = offset;
    clock.startChunk (transport.playing, transport.ppq, transport.bpm, sampleRate, offset, clockSettings);
    renderPos = 0;
}

void Performance::endChunk (int numSamples) noexcept
{
    clock.endChunk (transport.playing, numSamples);
}

void Performance::startChord (const ChordEvent& event) noexcept
{
    instrument.startChord (event, shape, sound);
    // Publishing comes after the start because it reads the chord the instrument has just made.
    publishChord (feedback, instrument.lastChord());
}

void Performance::playKey (int key, float velocity) noexcept
{
    ChordEvent event;
    // The key doubles as the chord's id, which is how releaseChord (key) finds the chord later.
    event.id = key;
    event.root = key;
    event.velocity = velocity;
    startChord (event);
    chordKey = key;
}

void Performance::noteOn (int key, int velocity, int t) noexcept
{
    if (! isKey (key))
        return;
    // The key is recorded before the branch, so sequencer steps can take it as their root.
    heldKeys.press (key);
    if (clockSettings.on)
        clock.keyDown (key, t, transport.playing, transport.bpm, clockSettings);
    else
        playKey (key, (float) velocity / 127.0f);
}

void Performance::noteOff (int key) noexcept
{
    if (! isKey (key))
        return;
    heldKeys.release (key);

    if (clockSettings.on)
    {
        const int trigger = clockSettings.trigger;
        // The last key up stops a key-triggered sequencer; a transport-triggered one stops only if
        // the host is not playing.
        if (heldKeys.count() == 0 && (trigger == keysTrigger || (trigger == transportTrigger && ! transport.playing)))
            clock.setRunning (false);
        // A chord the key played before the sequencer was switched on still ends.
        instrument.releaseChord (key);
        // Returning here means the pedal does not sustain keys while the sequencer is on.
        return;
    }

    if (heldKeys.pedalDown())
        heldKeys.sustain (key);
    else
        releaseKey (key);
}

void Performance::releaseKey (int key) noexcept
{
    // In POLY, and for a chord this key played before the switch to MONO or LEGATO, the
    // key's own chord ends.
    if (sound.playMode == SynthSettings::poly || key != chordKey)
    {
        instrument.releaseChord (key);
        return;
    }

    // Under bypass no chord starts: the released key's chord ends as if no key were held.
    if (heldKeys.count() > 0 && ! bypassed)
    {
        // Example in MONO: key 60 is held, then 64 is played and chordKey is 64. Releasing 64
        // plays 60 again and makes it the chord key; releasing 60 first would have left the chord
        // of 64 alone.
        playKey (heldKeys.newest(), handBackVelocity);
        return;
    }
    instrument.releaseChord (key);
}

void Performance::controller (int number, int value, int t) noexcept
{
    switch (number)
    {
        case sustainPedal:
            heldKeys.setPedal (value >= 64);
            // Pedal up ends the chords it was holding, except for keys that have been struck again
            // and are still down.
            if (! heldKeys.pedalDown())
                for (int key = 0; key < 128; ++key)
                    if (heldKeys.takeSustained (key) && ! heldKeys.isHeld (key))
                        releaseKey (key);
            break;

        case modWheelController:
        {
            // The member carries the wheel into later blocks; the copy in sound makes it act
            // within this one.
            modWheel = (float) value / 127.0f;
            sound.modWheel = modWheel;
            MidiOutEvent cc;
            // Handlers get chunk samples but the queue wants block samples: sample 10 of a chunk
            // at offset 512 is sent as 522.
            cc.time = chunkOffset + t;
            cc.type = MidiOutEvent::controller;
            cc.data = modWheelController;
            cc.value = value;
            midiOut.push (cc);
            break;
        }

        case allNotesOff:
        case allSoundOff:
            instrument.releaseAll();
            clock.setRunning (false);
            heldKeys.clear();
            break;

        default:
            break;
    }
}

void Performance::pitchWheel (int value, int t) noexcept
{
    // The centre 8192 gives 0, the bottom gives -2 and 16383 gives just under 2.
    pitchBend = (float) (value - 8192) / 8192.0f * 2.0f;
    sound.pitchBend = pitchBend;
    MidiOutEvent bend;
    bend.time = chunkOffset + t;
    bend.type = MidiOutEvent::pitchBend;
    bend.value = value;
    midiOut.push (bend);
}

void Performance::advance (int t) noexcept
{
    // A chunk never fires more steps than it could hold at the fastest tempo and rate.
    int budget = 2 + t / 16;
    for (int s = 0; clock.stepDue (t, budget, clockSettings, s);)
    {
        // A step due before what is already rendered fires at the current position, since
        // rendering cannot go back.
        renderUntil (std::max (s, renderPos));
        fireStep();
        // The clock moves on after fireStep, which still reads the current step number.
        clock.nextStep();
    }
    renderUntil (t);
}

// The step that came due: every lane moves on; the step makes a chord when its gate is
// on and its chance draw lets it.
void Performance::fireStep() noexcept
{
    std::array<int, numLanes> pos {};
    for (int l = 0; l < numLanes; ++l)
    {
        const auto len = static_cast<std::int64_t> (juce::jlimit (1, maxSteps, pattern.lanes[l].length));
        // Lanes wrap at their own lengths. Adding len before the second modulo handles negative
        // steps: step -1 in a lane of 16 gives -1, then 15.
        pos[(size_t) l] = static_cast<int> (((clock.step() % len) + len) % len);
    }
    // Published before the gate and chance tests, so the display also moves through silent steps.
    publishSteps (feedback, pos);

    const auto lane = [this, &pos] (int l) { return pattern.lanes[l].values[pos[(size_t) l]]; };
    if (lane (Lane::steps) < 0.5f)
        return;
    const float chance = lane (Lane::chance);
    // From 99.5 up the step plays without using a random number. Below that, a chance of 25 passes
    // draws under 0.25, and 0 passes none.
    if (chance < 99.5f && chanceRandom.nextFloat() * 100.0f >= chance)
        return;

    // A held key wins, then the clock's root; the root note parameter serves an unlatched,
    // transport-triggered sequencer.
    int root = rootNote;
    if (heldKeys.count() > 0)
        root = heldKeys.newest();
    else if (clock.isLatched() || clockSettings.trigger != transportTrigger)
        root = clock.root();

    ChordEvent event;
    event.id = clock.nextChordId();
    event.root = juce::jlimit (12, 108, root + juce::roundToInt (lane (Lane::note)));
    event.velocity = lane (Lane::velocity) / 127.0f;
    event.cutoffOffset = lane (Lane::cutoff);
    event.echoSend = lane (Lane::delay) * 0.01f;
    event.spaceSend = lane (Lane::reverb) * 0.01f;
    // A step of 0.25 beats with length 0.5 at 1/24000 beats per sample gives 3000 samples; the
    // floor of 1 avoids an empty gate.
    event.gateSamples = std::max (1, static_cast<int> (clock.stepBeats (clockSettings) * lane (Lane::length)
                                                       / clock.beatsPerSample()));
    startChord (event);
}

void Performance::renderUntil (int t) noexcept
{
    while (renderPos < t)
    {
        const int n = std::min (t - renderPos, Synth::maxSlice);
        // The clock's position is that of the chunk's start, so the part already rendered is added
        // to sample the modulation at this slice.
        sound.move = move.at (clock.position() + renderPos * clock.beatsPerSample());
        instrument.render (renderPos, n, sound);
        renderPos += n;
    }
}
} // namespace mlx
