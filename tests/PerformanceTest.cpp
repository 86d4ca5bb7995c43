/*
 * Plays sample-timed keys, controllers and bends into a Performance and its Instrument, then
 * checks three outputs: the display atomics, the queued MIDI and the notes still sounding. Stage
 * owns the objects and one absolute clock, which runs on across calls to play. Each block opens
 * the performance and the instrument, advances to an event before delivering it, then advances to
 * the block's end and drains the queue. Expected chords come from the same chord builder and
 * parameters as the stage's, so the tests pin down which root sounds and when, not how a chord is
 * voiced.
 */
#include <gtest/gtest.h>

#include "core/ParamIndex.h"
#include "engine/ChordBuilder.h"
#include "engine/Instrument.h"
#include "engine/Performance.h"

#include <functional>
#include <string>
#include <vector>

using namespace mlx;

namespace
{
// The display atomics a processor would own.
struct FeedbackStore
{
    // 57 is what a reader sees until a chord is published, so the cases that expect no chord at
    // all expect root 57 with a serial of 0.
    std::atomic<int> chordRoot { 57 };
    std::atomic<int> chordSerial { 0 };
    std::atomic<int> chordNoteCount { 0 };
    std::array<std::atomic<int>, 8> chordNotes {};
    std::atomic<std::uint32_t> chordSequence { 0 };
    std::array<std::atomic<int>, numLanes> laneSteps {};
    std::atomic<int> stepSerial { 0 };
    std::atomic<bool> sequencerPlaying { false };
    std::array<std::atomic<std::uint64_t>, 2> soundingNotes {};
    std::atomic<float> outputPeak { 0.0f };

    // The initialisers are positional. Several neighbours share a type, so swapping chordRoot and
    // chordSerial, for instance, would still compile and mix up what the tests read.
    FeedbackAtomics atomics()
    {
        return { chordRoot, chordSerial, chordNoteCount, chordNotes, chordSequence,
                 laneSteps, stepSerial, sequencerPlaying, soundingNotes, outputPeak };
    }
};

// One incoming event at an absolute sample.
struct Event
{
    enum Kind
    {
        on,
        off,
        controller,
        bend
    };

    // Counted from the stage's construction, not from the current call to play. A bypassed block
    // ignores it.
    std::int64_t sample;
    Kind kind;
    int a = 0, b = 0; // key and velocity, controller number and value, bend value
};

// Velocity is fixed at 100, so a different velocity in the output was set by something other than
// the key.
Event on (std::int64_t t, int key) { return { t, Event::on, key, 100 }; }
Event off (std::int64_t t, int key) { return { t, Event::off, key }; }
Event cc (std::int64_t t, int number, int value) { return { t, Event::controller, number, value }; }
Event bend (std::int64_t t, int value) { return { t, Event::bend, value }; }

struct OutEvent
{
    std::int64_t sample;
    int type, data, value;
};

// A performance on a prepared instrument at 48 kHz, driven as the processor drives it:
// blocks of one chunk of at most 512 samples, each event at its sample. No humanize, so
// every note starts on its event's sample.
struct Stage
{
    FeedbackStore store;
    MidiOutQueue queue;
    Instrument instrument;
    // Built from the three members above, so it has to be declared after them: members are
    // initialised in declaration order.
    Performance performance { instrument, queue, store.atomics() };
    ParamValues params = defaultValues();
    Transport transport;
    // Grows across calls to play and is never cleared. What a bypassed block queues does not reach
    // it.
    std::vector<OutEvent> midiOut; // every event queued, at its absolute sample
    std::int64_t now = 0;

    Stage()
    {
        params[pHuman] = 0.0f;
        instrument.setMidiOut (&queue);
        instrument.prepare (48000.0, 512, 0.0f, kernelsFor (simd::hostLevel()));
        performance.prepare (48000.0);
    }

    // Blocks of up to 512 samples until `samples` more have passed, with the events that
    // fall into them.
    void play (const std::vector<Event>& events, int samples)
    {
        // The end is fixed on entry while now moves on. 6100 samples from 0 make eleven blocks of
        // 512 and a last one of 468; a count of 0 plays nothing.
        for (const auto end = now + samples; now < end;)
        {
            const int n = (int) std::min<std::int64_t> (512, end - now);
            performance.beginBlock (params, transport);
            instrument.beginChunk (0, n);
            performance.beginChunk (0);
            // The whole list is scanned for each block and the window is half open: from 0, an
            // event at 512 falls into the second block at offset 0. Events outside the span played
            // are silently skipped. Within a block they must be listed in time order, since the
            // offsets given to advance would otherwise run backwards.
            for (const auto& e : events)
                if (e.sample >= now && e.sample < now + n)
                {
                    // Brings the performance up to the event's sample first, so whatever is due
                    // earlier in the block happens before the event does.
                    performance.advance ((int) (e.sample - now));
                    handle (e, (int) (e.sample - now));
                }
            performance.advance (n);
            performance.endChunk (n);
            // Must come before now moves on: queued times are relative to this block's start.
            collect();
            now += n;
            // The position moves after the block, so beginBlock is given the position of the
            // block's first sample. At 120 bpm a full block adds 512 x 2 / 48000, about 0.0213
            // quarter notes.
            if (transport.playing)
                transport.ppq += n * transport.bpm / 60.0 / 48000.0;
        }
    }

    // A bypassed block: its releases only, nothing rendered.
    void bypass (const std::vector<Event>& events)
    {
        // The clock stays where it is, and the events are handled in list order at offset 0 with
        // no advance between them.
        performance.beginBypassedBlock();
        for (const auto& e : events)
            handle (e, 0);
        queue.clear();
        instrument.forgetMidiNotes();
    }

    // noteOff takes no offset, so a release is placed by the advance that play makes just before
    // it.
    void handle (const Event& e, int t)
    {
        switch (e.kind)
        {
            case Event::on: performance.noteOn (e.a, e.b, t); break;
            case Event::off: performance.noteOff (e.a); break;
            case Event::controller: performance.controller (e.a, e.b, t); break;
            case Event::bend: performance.pitchWheel (e.a, t); break;
        }
    }

    // Turns block offsets into absolute samples: offset 40 in a block starting at 512 is stored as
    // 552. Emptying the queue afterwards keeps the next block from storing the same events again
    // with a later base.
    void collect()
    {
        for (int i = 0; i < queue.count; ++i)
        {
            const auto& e = queue.events[(size_t) i];
            midiOut.push_back ({ now + e.time, e.type, e.data, e.value });
        }
        queue.clear();
    }

    DisplayFeedback feedback() { return DisplayFeedback (store.atomics()); }

    // The notes the chord shape builds on root, as a note set.
    NoteMask chordOn (int root) const
    {
        // Word 0 holds notes 0 to 63 and word 1 notes 64 to 127, so note 60 is bit 60 of word 0
        // and note 64 is bit 0 of word 1. A negative root gives the empty set, which is how a case
        // expects silence.
        NoteMask mask {};
        if (root < 0)
            return mask;
        const auto chord = buildChord (ChordShape::from (params), root);
        for (int i = 0; i < chord.count; ++i)
            mask[(size_t) chord.notes[(size_t) i] / 64] |= std::uint64_t (1) << (chord.notes[(size_t) i] % 64);
        return mask;
    }
};

// Lists the notes in ascending order, so equal sets give equal strings and a failed comparison
// shows note numbers instead of two bit masks.
std::string notesOf (const NoteMask& mask)
{
    std::string s;
    for (int n = 0; n < 128; ++n)
        if ((mask[(size_t) n / 64] >> (n % 64)) & 1)
            s += std::to_string (n) + " ";
    return s.empty() ? "none" : s;
}
} // namespace

// Keys, the pedal and the three play modes: which chord was published last, how many
// chords were published, and which chord still sounds (not releasing) afterwards.
TEST (Performance, KeysPedalAndPlayModes)
{
    struct Case
    {
        const char* what;
        int playMode;
        // An empty bypassed list means the case has no bypassed block at all.
        std::vector<Event> events, bypassed;
        // The published root outlives its chord: after the last key is released it can still be 60
        // while nothing sounds, hence a separate root for the sound.
        int publishedRoot, chordsPublished, soundingRoot; // -1: nothing sounds
    };
    // A hand-back counts as a publication. In MONO, keys 60 and 64 publish two chords and
    // releasing 64 publishes 60 again, making three; releasing 60 instead leaves 64 in charge and
    // the count at two. Under bypass the count must stay at two even though the newest key was
    // released.
    const Case cases[] = {
        { "POLY: each key its chord, a release ends its own", SynthSettings::poly,
          { on (0, 60), on (100, 64), off (200, 64) }, {}, 64, 2, 60 },
        { "MONO: the newest released hands the chord back at 0.8", SynthSettings::mono,
          { on (0, 60), on (100, 64), off (200, 64) }, {}, 60, 3, 60 },
        { "MONO: an older key released changes nothing", SynthSettings::mono,
          { on (0, 60), on (100, 64), off (200, 60) }, {}, 64, 2, 64 },
        { "LEGATO: the newest released hands the chord back", SynthSettings::legato,
          { on (0, 60), on (100, 64), off (200, 64) }, {}, 60, 3, 60 },
        { "MONO: the pedal holds the release until it lifts", SynthSettings::mono,
          { on (0, 60), on (50, 64), cc (100, 64, 127), off (150, 64), cc (200, 64, 0) }, {}, 60, 3, 60 },
        { "MONO: the last key released ends the chord", SynthSettings::mono,
          { on (0, 60), on (100, 64), off (200, 64), off (300, 60) }, {}, 60, 3, -1 },
        { "POLY: a key struck again under the pedal is sustained again", SynthSettings::poly,
          { cc (0, 64, 127), on (10, 60), off (20, 60), on (30, 60), off (40, 60) }, {}, 60, 2, 60 },
        { "POLY: the pedal lifted releases what it held", SynthSettings::poly,
          { cc (0, 64, 127), on (10, 60), off (20, 60), cc (30, 64, 0) }, {}, 60, 1, -1 },
        { "all notes off ends every chord", SynthSettings::poly,
          { on (0, 60), on (100, 64), cc (200, 123, 0) }, {}, 64, 2, -1 },
        { "all sound off ends every chord", SynthSettings::mono,
          { on (0, 60), on (100, 64), cc (200, 120, 0) }, {}, 64, 2, -1 },
        { "keys beyond 127 are no keys", SynthSettings::poly, { on (0, 200), off (100, 200) }, {}, 57, 0, -1 },
        { "MONO under bypass: the release starts no chord", SynthSettings::mono,
          { on (0, 60), on (100, 64) }, { off (0, 64) }, 64, 2, -1 },
        { "LEGATO under bypass: the release starts no chord", SynthSettings::legato,
          { on (0, 60), on (100, 64) }, { off (0, 64) }, 64, 2, -1 },
        { "MONO under bypass: the pedal lifted starts no chord", SynthSettings::mono,
          { on (0, 60), on (100, 64), cc (200, 64, 127), off (300, 64) }, { cc (0, 64, 0) }, 64, 2, -1 },
        { "POLY under bypass: a release still ends its chord", SynthSettings::poly,
          { on (0, 60), on (100, 64) }, { off (0, 64) }, 64, 2, 60 },
    };
    for (const auto& c : cases)
    {
        // A new stage for each case, so serials start at 0 and no held key or pedal carries over.
        Stage stage;
        stage.params[pPlayMode] = (float) c.playMode;
        stage.play (c.events, 512);
        if (! c.bypassed.empty())
        {
            stage.bypass (c.bypassed);
            // A normal block after the bypass, so that a chord start merely postponed by it would
            // show up in the count.
            stage.play ({}, 512);
        }

        const auto feedback = stage.feedback();
        EXPECT_EQ (feedback.chord().root, c.publishedRoot) << c.what;
        EXPECT_EQ (feedback.chordSerial(), c.chordsPublished) << c.what;
        EXPECT_EQ (notesOf (stage.instrument.soundingNotes()), notesOf (stage.chordOn (c.soundingRoot))) << c.what;
    }
}

// The hand-back plays the key still held at velocity 0.8, at the release's sample.
TEST (Performance, HandBackPlaysTheHeldKeyAtItsSample)
{
    Stage stage;
    stage.params[pPlayMode] = (float) SynthSettings::mono;
    stage.play ({ on (0, 60), on (100, 64), off (300, 64) }, 512);
    NoteMask handBack {};
    // The chords started at samples 0 and 100 also queued note-ons; only those at the release's
    // sample belong to the hand-back.
    for (const auto& e : stage.midiOut)
        if (e.type == MidiOutEvent::noteOn && e.sample == 300)
        {
            handBack[(size_t) e.data / 64] |= std::uint64_t (1) << (e.data % 64);
            // 0.8 x 127 is 101.6, which rounds to 102.
            EXPECT_EQ (e.value, 102) << "0.8 x 127";
        }
    // Also catches a missing hand-back: with no note-on at 300 the loop checks nothing and the set
    // stays empty.
    EXPECT_EQ (notesOf (handBack), notesOf (stage.chordOn (60)));
}

// The wheels are echoed at their block sample; all notes off forgets the held keys but
// not the pedal.
TEST (Performance, WheelsAreEchoedAndAllNotesOffForgetsTheKeys)
{
    Stage stage;
    // An empty block first moves the clock to 512, so an echo that lost its block offset or its
    // block's start would land on a different sample.
    stage.play ({}, 512);
    // 16383 and 0 are the two ends of the 14-bit bend range, sent one sample apart to show that
    // neither replaces the other.
    stage.play ({ cc (512 + 40, 1, 77), bend (512 + 90, 16383), bend (512 + 91, 0), cc (512 + 100, 7, 5) }, 512);
    // Stops the test here on a wrong count, because the lines below index the first three entries.
    ASSERT_EQ (stage.midiOut.size(), 3u) << "controller 7 is not echoed";
    EXPECT_EQ (stage.midiOut[0].sample, 512 + 40);
    EXPECT_EQ (stage.midiOut[0].type, (int) MidiOutEvent::controller);
    EXPECT_EQ (stage.midiOut[0].data, 1);
    EXPECT_EQ (stage.midiOut[0].value, 77);
    EXPECT_EQ (stage.midiOut[1].sample, 512 + 90);
    EXPECT_EQ (stage.midiOut[1].type, (int) MidiOutEvent::pitchBend);
    EXPECT_EQ (stage.midiOut[1].value, 16383);
    EXPECT_EQ (stage.midiOut[2].value, 0);

    // In MIDI, controller 64 is the sustain pedal and 123 is all notes off. Both keys are still
    // down when 123 arrives, so a held count of 0 can only come from it.
    stage.play ({ cc (1024, 64, 127), on (1030, 60), on (1040, 64), cc (1050, 123, 0) }, 512);
    EXPECT_EQ (stage.performance.heldCount(), 0);
    EXPECT_TRUE (stage.performance.pedalDown());
}

// The sequencer's lanes become chord events: a key at sample 100 with the host stopped
// fires step 0 there (120 bpm, 1/16: the next step is 6000 samples later).
TEST (Performance, LanesBecomeChordEvents)
{
    struct Case
    {
        const char* what;
        int key;
        std::function<void (Pattern&)> edit;
        // A velocity of -1 means no note-on is expected.
        int publishedRoot, chordsPublished, velocity, gateEnd; // gateEnd: sample of the first note-off, -1 none
    };
    // Fills all maxSteps entries of two lanes and leaves the others as the pattern had them. A
    // length of 1 is one whole step.
    const auto everyStep = [] (Pattern& p, float length = 1.0f) {
        for (int s = 0; s < maxSteps; ++s)
        {
            p.lanes[Lane::steps].values[s] = 1.0f;
            p.lanes[Lane::length].values[s] = length;
        }
    };
    // A sixteenth at 120 bpm lasts 48000 x 60 / 120 / 4 = 6000 samples, and the gate closes one
    // sample before its length is up: 100 + 6000 - 1 = 6099, or 3099 for half a step. The note
    // lane adds semitones to the key: 60 + 7 = 67, while 100 + 24 = 124 is held to 108.
    const Case cases[] = {
        { "step 0 of the default pattern rests", 60, [] (Pattern& p) { p = defaultPattern(); }, 57, 0, -1, -1 },
        { "a gate of one step", 60, [&] (Pattern& p) { everyStep (p); }, 60, 1, 100, 100 + 6000 - 1 },
        { "a gate of half a step", 60, [&] (Pattern& p) { everyStep (p, 0.5f); }, 60, 1, 100, 100 + 3000 - 1 },
        { "the note lane moves the root", 60,
          [&] (Pattern& p) { everyStep (p); p.lanes[Lane::note].values[0] = 7.0f; }, 67, 1, 100, 6099 },
        { "the root stays within 12..108", 100,
          [&] (Pattern& p) { everyStep (p); p.lanes[Lane::note].values[0] = 24.0f; }, 108, 1, 100, 6099 },
        { "the velocity lane", 60,
          [&] (Pattern& p) { everyStep (p); p.lanes[Lane::velocity].values[0] = 64.0f; }, 60, 1, 64, 6099 },
        { "chance 0 never plays", 60,
          [&] (Pattern& p) { everyStep (p); p.lanes[Lane::chance].values[0] = 0.0f; }, 57, 0, -1, -1 },
    };
    for (const auto& c : cases)
    {
        Stage stage;
        stage.params[pSeqOn] = 1.0f;
        Pattern pattern;
        c.edit (pattern);
        stage.performance.setPattern (pattern);
        // Covers samples 0 to 6099: just enough to catch a note-off at 6099.
        stage.play ({ on (100, c.key) }, 6100); // step 1 would fire at 6100

        const auto feedback = stage.feedback();
        EXPECT_EQ (feedback.steps().serial, 1) << c.what << ": the step moved the lanes on whether it played or not";
        EXPECT_TRUE (feedback.steps().playing) << c.what;
        EXPECT_EQ (feedback.chordSerial(), c.chordsPublished) << c.what;
        EXPECT_EQ (feedback.chord().root, c.publishedRoot) << c.what;

        // Both stay at -1 when the step rests, matching the cases that expect silence. Otherwise
        // the first event of each type decides.
        int velocity = -1;
        std::int64_t gateEnd = -1;
        for (const auto& e : stage.midiOut)
        {
            if (e.type == MidiOutEvent::noteOn && velocity < 0)
            {
                velocity = e.value;
                EXPECT_EQ (e.sample, 100) << c.what;
            }
            if (e.type == MidiOutEvent::noteOff && gateEnd < 0)
                gateEnd = e.sample;
        }
        EXPECT_EQ (velocity, c.velocity) << c.what;
        EXPECT_EQ (gateEnd, c.gateEnd) << c.what;
    }
}

// Every lane wraps at its own length; with TRANSPORT and no key, the sequencer follows
// the host from its start and plays on the "root_note" parameter.
TEST (Performance, LanesWrapAtTheirOwnLengthsAndTransportPlaysTheRootNote)
{
    Stage stage;
    stage.params[pSeqOn] = 1.0f;
    stage.params[pSeqTrigger] = 2.0f; // TRANSPORT
    stage.params[pRootNote] = 45.0f;
    Pattern pattern;
    for (int s = 0; s < maxSteps; ++s)
        pattern.lanes[Lane::steps].values[s] = 1.0f;
    // Step 4 reads entry 4 % 3 = 1 of the note lane and 4 % 5 = 4 of the chance lane, so only the
    // note lane has wrapped by then.
    pattern.lanes[Lane::note].length = 3;
    pattern.lanes[Lane::chance].length = 5;
    stage.performance.setPattern (pattern);
    stage.transport = { true, 0.0, 120.0 };

    // Steps fall at 0, 6000, 12000, 18000 and 24000; the 10 extra samples let the fifth one fire.
    stage.play ({}, 4 * 6000 + 10); // steps 0 to 4
    const auto steps = stage.feedback().steps();
    EXPECT_EQ (steps.serial, 5);
    EXPECT_EQ (steps.laneSteps[Lane::steps], 4);
    EXPECT_EQ (steps.laneSteps[Lane::note], 1);
    EXPECT_EQ (steps.laneSteps[Lane::chance], 4);
    EXPECT_EQ (stage.feedback().chord().root, 45);
    EXPECT_EQ (stage.feedback().chordSerial(), 5);

    // The transport stops: so does the sequencer, whatever its trigger.
    stage.transport.playing = false;
    // One more block is needed, since the performance is given the transport only at the start of
    // a block.
    stage.play ({}, 512);
    EXPECT_FALSE (stage.feedback().steps().playing);
    EXPECT_FALSE (stage.performance.sequencerRunning());
}
