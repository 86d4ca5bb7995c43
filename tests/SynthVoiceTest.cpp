/*
 * Checks how chords are given to voices and which MIDI events result. The tests call play at a
 * known position in a chunk, render up to another, and then compare the queue with an expected
 * list and the pool with expected voice fields. A note-on is queued when rendering reaches the
 * voice's start, while stealing or releasing queues note-offs at once, so the order of play,
 * render and queue.clear decides what each list holds. SynthProbe reaches into the synth to force
 * states such as a released or free voice.
 */
#include "support/SynthRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using testsupport::chordIndex;
using testsupport::SynthRig;
using mlx::MidiOutEvent;
using mlx::SynthProbe;

namespace
{
// Turns each event into a row of type, note and time, so that one comparison covers content, order
// and count. The velocity is left out; tests that need it read value themselves.
std::vector<std::vector<int>> queued (const mlx::MidiOutQueue& q)
{
    std::vector<std::vector<int>> rows;
    for (int i = 0; i < q.count; ++i)
        rows.push_back ({ q.events[(size_t) i].type, q.events[(size_t) i].data, q.events[(size_t) i].time });
    return rows;
}
} // namespace

TEST (SynthVoices, StrumSpreadsNoteOnsUpwardInSamples)
{
    SynthRig rig (48000.0);
    rig.shape.type = chordIndex ("Minor 7");
    rig.shape.strumMs = 100.0f;
    rig.render (0);
    rig.play (60, 0.8f);

    rig.render (20000);
    // The strum time is the gap between neighbouring notes: 100 ms at 48 kHz is 4800 samples, so
    // the fourth note starts at 3 x 4800 = 14400, inside the 20000 rendered.
    const std::vector<std::vector<int>> expected {
        { MidiOutEvent::noteOn, 60, 0 }, { MidiOutEvent::noteOn, 63, 4800 },
        { MidiOutEvent::noteOn, 67, 9600 }, { MidiOutEvent::noteOn, 70, 14400 },
    };
    EXPECT_EQ (queued (rig.queue), expected);
    for (int i = 0; i < rig.queue.count; ++i)
        EXPECT_EQ (rig.queue.events[(size_t) i].value, 102); // 0.8 x 127, no humanize
    for (const auto& v : rig.synth.voicePool())
    {
        if (v.active)
        {
            EXPECT_EQ (v.humanCents, 0.0f);
        }
    }

    EXPECT_NE (rig.out[0][100], 0.0f);
}

TEST (SynthVoices, HumanizeStaysInItsRangesAndVelocityHasAFloor)
{
    SynthRig rig (48000.0);
    rig.shape.type = chordIndex ("Minor 9");
    rig.shape.human = 1.0f;
    for (int k = 0; k < 10; ++k)
    {
        rig.play (48 + k, 0.5f);
        for (const auto& v : rig.synth.voicePool())
            if (v.active && v.eventId == 48 + k)
            {
                // Full humanize allows up to 14 ms of delay, 0.014 x 48000 = 672 samples, and 12 %
                // of velocity either way, here 0.44 to 0.56. The 1e-6 below absorbs float
                // rounding.
                EXPECT_LE (v.startDelay, (int) (0.014 * 48000.0));
                EXPECT_LE (std::abs (v.humanCents), 5.0f);
                EXPECT_GE (v.velocity, 0.5f * 0.88f - 1e-6f);
                EXPECT_LE (v.velocity, 0.5f * 1.12f + 1e-6f);
            }
    }

    SynthRig quiet;
    quiet.shape.human = 1.0f;
    quiet.play (60, 0.0f);
    quiet.render (1000);
    // Without this an empty queue would let the loop over its events pass with nothing checked.
    ASSERT_GT (quiet.queue.count, 0);
    for (const auto& v : quiet.synth.voicePool())
    {
        if (v.active)
        {
            EXPECT_EQ (v.velocity, 0.05f);
        }
    }
    for (int i = 0; i < quiet.queue.count; ++i)
        EXPECT_EQ (quiet.queue.events[(size_t) i].value, 6); // round (0.05 x 127)
}

TEST (SynthVoices, PolyTakesFreeThenQuietestReleasingThenOldest)
{
    SynthRig rig;
    rig.shape.type = chordIndex ("Major 7");
    // Twenty four-note chords fill the pool; each is reported before the next.
    for (int k = 0; k < 20; ++k)
    {
        rig.beginChunk (64);
        rig.play (30 + k);
        // Rendering makes each chord report its note-ons, so a voice stolen later owes a note-off.
        rig.renderUntil (64);
        rig.queue.clear();
    }
    ASSERT_EQ (rig.synth.activeVoiceCount(), 80);
    // Four voices per chord in pool order: voice 7 belongs to chord 7 / 4 = 1, event 31.
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ (rig.synth.voicePool()[(size_t) i].eventId, 30 + i / 4);

    // None releasing: the oldest voices (the first chord) are restarted, their note-offs queued first.
    rig.beginChunk (64);
    rig.renderUntil (10);
    rig.shape.type = chordIndex ("Major");
    rig.play (90);
    const std::vector<std::vector<int>> offs {
        { MidiOutEvent::noteOff, 30, 10 }, { MidiOutEvent::noteOff, 34, 10 }, { MidiOutEvent::noteOff, 37, 10 },
    };
    // Only note-offs are expected, as the new chord's note-ons wait for the next render. Their
    // time is 10, the position reached before play.
    EXPECT_EQ (queued (rig.queue), offs);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (rig.synth.voicePool()[(size_t) i].eventId, 90);
    EXPECT_EQ (rig.synth.voicePool()[3].eventId, 30); // the fourth voice of the first chord sounds on

    // Releasing voices go first, quietest first; then the oldest.
    auto& loud = SynthProbe::voice (rig.synth, 40);
    auto& soft = SynthProbe::voice (rig.synth, 50);
    SynthProbe::releaseVoice (rig.synth, loud);
    SynthProbe::releaseVoice (rig.synth, soft);
    loud.level = 0.5f;
    soft.level = 0.2f;
    // Three notes need three voices: the two releasing ones, although they are younger than
    // others, and then voice 3, the last one left of the first chord.
    rig.play (91);
    EXPECT_EQ (soft.eventId, 91);
    EXPECT_EQ (loud.eventId, 91);
    EXPECT_EQ (rig.synth.voicePool()[3].eventId, 91); // the oldest left

    // A free voice is always taken before anything else.
    SynthProbe::voice (rig.synth, 77).active = false;
    rig.play (92);
    EXPECT_EQ (rig.synth.voicePool()[77].eventId, 92);
}

TEST (SynthVoices, MonoReusesVoicesNoteByNoteAndReleasesTheRest)
{
    SynthRig rig;
    rig.settings.playMode = mlx::SynthSettings::mono;
    rig.shape.type = chordIndex ("Minor 9");
    rig.beginChunk (512);
    rig.play (60);
    rig.renderUntil (200);
    std::vector<int> firstVoices;
    for (int i = 0; i < 80; ++i)
        if (rig.synth.voicePool()[(size_t) i].active)
            firstVoices.push_back (i);
    ASSERT_EQ (firstVoices.size(), 5u);
    rig.queue.clear();

    rig.shape.type = chordIndex ("Major");
    rig.play (62);
    // The new chord takes three of the five voices. The other two are released but still count as
    // active while they fade.
    EXPECT_EQ (rig.synth.activeVoiceCount(), 5);
    for (int n = 0; n < 3; ++n)
    {
        const auto& v = rig.synth.voicePool()[(size_t) firstVoices[(size_t) n]];
        EXPECT_EQ (v.eventId, 62);
        EXPECT_EQ (v.stage, mlx::Synth::attackStage); // retriggered
        EXPECT_FALSE (v.releasing);
    }
    for (int n = 3; n < 5; ++n)
        EXPECT_TRUE (rig.synth.voicePool()[(size_t) firstVoices[(size_t) n]].releasing);

    // Three retriggered notes end their old notes; the two left over end theirs.
    const std::vector<std::vector<int>> expected {
        { MidiOutEvent::noteOff, 60, 200 }, { MidiOutEvent::noteOff, 63, 200 }, { MidiOutEvent::noteOff, 67, 200 },
        { MidiOutEvent::noteOff, 70, 200 }, { MidiOutEvent::noteOff, 74, 200 },
    };
    EXPECT_EQ (queued (rig.queue), expected);
    EXPECT_EQ (SynthProbe::lastEventId (rig.synth), 62);
}

TEST (SynthVoices, LegatoKeepsEnvelopesAndMovesMidiNotes)
{
    SynthRig rig;
    rig.settings.playMode = mlx::SynthSettings::legato;
    rig.settings.glideMs = 100.0f;
    rig.shape.type = chordIndex ("Major 7");
    rig.beginChunk (4096);
    rig.play (60);
    rig.renderUntil (3000);
    rig.queue.clear();

    float levels[80] {};
    for (int i = 0; i < 80; ++i)
        levels[i] = rig.synth.voicePool()[(size_t) i].level;

    rig.shape.type = chordIndex ("Dominant 7"); // only the top note moves, 71 to 70
    // A gate of -1 holds the chord, and 99 is its event id. The note-on for 70 is expected before
    // the note-off for 71, so the two notes overlap at the receiver as in legato playing.
    rig.play (60, 1.0f, -1, 99);
    const std::vector<std::vector<int>> expected {
        { MidiOutEvent::noteOn, 70, 3000 }, { MidiOutEvent::noteOff, 71, 3000 },
    };
    EXPECT_EQ (queued (rig.queue), expected);
    for (int i = 0; i < 80; ++i)
    {
        const auto& v = rig.synth.voicePool()[(size_t) i];
        if (! v.active)
            continue;
        EXPECT_EQ (v.eventId, 99);
        // Nothing is rendered between the snapshot and this check, so the levels must be exactly
        // equal; a restarted envelope would show here or in the stage.
        EXPECT_EQ (v.level, levels[i]);
        EXPECT_EQ (v.stage, mlx::Synth::decayStage);
        if (v.noteIndex == 3)
        {
            EXPECT_EQ (v.targetPitch, 70.0f);
            EXPECT_GT (v.pitch, 70.5f); // glides from where it stood
        }
    }

    // Once the previous chord is released, LEGATO retriggers.
    rig.synth.releaseAll();
    rig.play (62, 1.0f, -1, 100);
    for (const auto& v : rig.synth.voicePool())
    {
        if (v.active && v.eventId == 100)
        {
            EXPECT_EQ (v.stage, mlx::Synth::attackStage);
        }
    }
}

// A chord note whose voice was already released (its gate ran out) while the others
// are held: LEGATO must not carry that voice on in its release, where it would fade out
// under the held key with a note-on that no note-off ever ends.
TEST (SynthVoices, LegatoRestartsAReleasedVoiceOfTheHeldChord)
{
    SynthRig rig;
    rig.settings.playMode = mlx::SynthSettings::legato;
    rig.settings.releaseMs = 5.0f;
    rig.shape.type = chordIndex ("Major 7");
    rig.beginChunk (4096);
    rig.play (60);
    rig.renderUntil (1000);

    mlx::Synth::Voice* released = nullptr;
    for (int i = 0; i < mlx::Synth::numVoices; ++i)
        if (auto& v = SynthProbe::voice (rig.synth, i); v.active && v.noteIndex == 3)
            released = &v;
    ASSERT_NE (released, nullptr);
    SynthProbe::releaseVoice (rig.synth, *released);

    rig.shape.type = chordIndex ("Dominant 7");
    rig.play (60, 1.0f, -1, 99);
    rig.renderUntil (4096);
    for (int chunk = 0; chunk < 10; ++chunk)
        rig.render (4096); // far past a 5 ms release

    EXPECT_TRUE (released->active);
    EXPECT_FALSE (released->releasing);
    EXPECT_EQ (released->reportedNote, 70);

    // Every note-on is still matched by exactly one open voice or one note-off.
    int open[128] {};
    // Each note-on adds one and each note-off takes one away; voices that still hold a reported
    // note then take one more. For 71 that is on and off, 1 - 1 = 0, and for 70 it is on and a
    // sounding voice, also 0.
    for (const auto& e : queued (rig.queue))
        open[e[1]] += e[0] == MidiOutEvent::noteOn ? 1 : -1;
    for (const auto& v : rig.synth.voicePool())
        if (v.reportedNote >= 0)
            --open[v.reportedNote];
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (open[n], 0) << n;
}

TEST (SynthVoices, RepeatedNoteReachesTheHostAsOnOffOnWithOneOffEach)
{
    SynthRig rig;
    rig.shape.type = chordIndex ("Power fifth");
    rig.shape.octave = 1; // 120, 127, 132 fold to 115, 120, 120
    mlx::OutNoteCounts counts {};
    juce::MidiBuffer midi;

    rig.render (256);
    rig.play (108);
    rig.render (256);
    mlx::emitMidiOut (rig.queue, counts, midi, 256);

    // The release comes at sample 40 because the MidiBuffer is shared by both chunks and sorts by
    // time, so these note-offs land behind the earlier note-ons.
    rig.beginChunk (256);
    rig.renderUntil (40);
    rig.synth.releaseAll();
    rig.renderUntil (256);
    mlx::emitMidiOut (rig.queue, counts, midi, 256);

    std::vector<std::pair<bool, int>> seen;
    for (const auto meta : midi)
    {
        const auto m = meta.getMessage();
        seen.emplace_back (m.isNoteOn(), m.getNoteNumber());
        EXPECT_EQ (m.getChannel(), 1);
    }
    // Two voices share note 120. The second start sends an off before its on, and at the end only
    // one of the two releases is passed on as a note-off. The counts must outlive both emitMidiOut
    // calls for this to work.
    const std::vector<std::pair<bool, int>> expected {
        { true, 115 }, { true, 120 }, { false, 120 }, { true, 120 }, { false, 115 }, { false, 120 },
    };
    EXPECT_EQ (seen, expected);
    EXPECT_EQ (std::count (counts.begin(), counts.end(), 0), 128);
}

TEST (SynthVoices, GateEndsTheNoteAndResetSilencesEverything)
{
    SynthRig rig;
    rig.shape.type = chordIndex ("Major");
    rig.beginChunk (2048);
    rig.renderUntil (100);
    rig.play (60, 1.0f, 1000, 1001);
    rig.renderUntil (2048);
    const std::vector<std::vector<int>> expected {
        { MidiOutEvent::noteOn, 60, 100 }, { MidiOutEvent::noteOn, 64, 100 }, { MidiOutEvent::noteOn, 67, 100 },
        // the gate counts the onset sample itself: it releases on the 1000th sounding sample
        { MidiOutEvent::noteOff, 60, 1099 }, { MidiOutEvent::noteOff, 64, 1099 }, { MidiOutEvent::noteOff, 67, 1099 },
    };
    EXPECT_EQ (queued (rig.queue), expected);

    rig.queue.clear();
    rig.play (50);
    rig.render (64);
    rig.queue.clear();
    rig.synth.reset();
    EXPECT_EQ (rig.synth.activeVoiceCount(), 0);
    // The first chord sent its note-offs when its gate ended, so only the three notes of the held
    // chord on 50 are still owed.
    EXPECT_EQ (rig.queue.count, 3); // note-offs for the reported notes
    EXPECT_EQ (rig.synth.lastChord().count, 0);
    EXPECT_EQ (SynthProbe::lowRootIndex (rig.synth), -1);
    EXPECT_EQ (SynthProbe::lastEventId (rig.synth), -1);
    // Reset empties the last chord's notes but keeps its root.
    EXPECT_EQ (rig.synth.lastChord().root, 50);

    // Without a queue the chord still sounds.
    rig.synth.setMidiOut (nullptr);
    rig.play (60);
    rig.render (256);
    EXPECT_NE (rig.out[0][200], 0.0f);
}
