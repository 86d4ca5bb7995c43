/*
 * Drives a whole processor the way a plugin host would: events stamped with absolute sample
 * positions go in, block by block, and the resulting MIDI and audio are checked together with the
 * state the processor publishes through atomics. The fixture strips the processor down to exact,
 * repeatable timing, so the tests can assert single sample positions. Successive renders on one
 * driver continue the same timeline, so a later event must be stamped past what has already been
 * rendered. Where a test needs a clean clock or other settings, it builds a second processor with
 * its own driver. The last test leaves the driver out and races two threads over the published
 * chord.
 */
#include <gtest/gtest.h>

#include "core/ParamIndex.h"
#include "support/AllocationCounter.h"
#include "support/HostDriver.h"
#include "support/ProcessorProbe.h"
#include "support/RawMidi.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

using namespace mlx;

namespace
{
using Msg = juce::MidiMessage;

TimedMidi on (juce::int64 t, int key, int velocity = 100) { return { t, Msg::noteOn (1, key, (juce::uint8) velocity) }; }
TimedMidi off (juce::int64 t, int key) { return { t, Msg::noteOff (1, key) }; }
TimedMidi cc (juce::int64 t, int number, int value) { return { t, Msg::controllerEvent (1, number, value) }; }

// Bytes exactly as a host may send them: unlike its helpers, juce::MidiMessage's raw
// constructor masks nothing.
TimedMidi raw (juce::int64 t, std::initializer_list<int> bytes)
{
    // Room for eight bytes, and the loop below does not check: a caller must keep its list within
    // that. The count passed on is the length of the list, so short messages stay short.
    juce::uint8 data[8] {};
    int n = 0;
    for (const int b : bytes)
        data[n++] = (juce::uint8) b;
    return { t, Msg (data, n) };
}

struct Note
{
    juce::int64 sample;
    int note, velocity;
};

// JUCE's isNoteOn() is false for a note-on of velocity 0, and isNoteOff() is true for it, so such
// a message counts as a release in all the helpers here.
std::vector<Note> noteOns (const HostDriver::Result& r)
{
    std::vector<Note> notes;
    for (const auto& e : r.midi)
        if (e.message.isNoteOn())
            notes.push_back ({ e.sample, e.message.getNoteNumber(), e.message.getVelocity() });
    return notes;
}

// Folds a chord into one time: a note is compared only with the last time kept, which relies on
// the MIDI being in time order. Five notes at 1500 give a single 1500.
std::vector<juce::int64> onsetTimes (const HostDriver::Result& r)
{
    std::vector<juce::int64> times;
    for (const auto& n : noteOns (r))
        if (times.empty() || times.back() != n.sample)
            times.push_back (n.sample);
    return times;
}

// Every note-on the host saw is closed by exactly one note-off.
bool balanced (std::initializer_list<const HostDriver::Result*> results)
{
    // The counts run on across all the results, so a note opened in one render and closed in the
    // next comes out at 0. Only the final sum is checked, per note number and regardless of
    // channel.
    int open[128] {};
    for (const auto* r : results)
        for (const auto& e : r->midi)
        {
            if (e.message.isNoteOn())
                ++open[e.message.getNoteNumber()];
            else if (e.message.isNoteOff())
                --open[e.message.getNoteNumber()];
        }
    for (int n : open)
        if (n != 0)
            return false;
    return true;
}

int countNoteOffs (const HostDriver::Result& r)
{
    int n = 0;
    for (const auto& e : r.midi)
        n += e.message.isNoteOff() ? 1 : 0;
    return n;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

// Every parameter at its default and the default pattern, whatever preset the
// processor starts on; no humanize, so notes start on their event's sample.
void makeExact (MarlockProcessor& p)
{
    for (int i = 0; i < numParams; ++i)
        p.setParam (i, specs()[(size_t) i].defaultValue);
    // Must follow the loop, which would otherwise put this parameter back to its default.
    p.setParam (pHuman, 0.0f);
    p.setPattern (defaultPattern());
}

struct Playing : ::testing::Test
{
    // Declared before the host, which is built on it: members are constructed in this order and
    // destroyed in reverse, so the driver never outlives its processor.
    MarlockProcessor proc;
    // At 48000 Hz and 120 BPM a beat is 24000 samples and a 1/16 step 6000; most of the expected
    // positions below are multiples of that.
    HostDriver host { proc, 48000.0, 512 };

    void SetUp() override { makeExact (proc); }

    // As the tests use it, trigger 0 plays while a key is held, 1 keeps playing after the release,
    // and 2 starts from the running transport with no key at all.
    void sequencer (int trigger = 0)
    {
        proc.setParam (pSeqOn, 1.0f);
        proc.setParam (pSeqTrigger, (float) trigger);
    }

    // Every step on, a quarter step long.
    void everyStep (float chance = 100.0f)
    {
        Pattern p;
        for (int s = 0; s < maxSteps; ++s)
        {
            p.lanes[Lane::steps].values[s] = 1.0f;
            p.lanes[Lane::length].values[s] = 0.25f;
            p.lanes[Lane::chance].values[s] = chance;
        }
        proc.setPattern (p);
    }

    // The notes are a bit set in two 64-bit words: note n is bit n % 64 of word n / 64, so both
    // words must be 0 for silence.
    bool anySounding() const { return proc.soundingNotes[0].load() != 0 || proc.soundingNotes[1].load() != 0; }
};
} // namespace

TEST_F (Playing, KeyPlaysItsChordAtItsExactSampleAndInputNeverPassesThrough)
{
    // The controller comes in on channel 5, so the checks below on channel and message type would
    // both catch it if it were passed on.
    const auto r = host.render ({ on (1500, 60), { 1500, Msg::controllerEvent (5, 7, 99) } }, { 2048 });

    const auto notes = noteOns (r);
    ASSERT_EQ (notes.size(), 5u) << "Minor 9 on C3";
    // The key plus 0, 3, 7, 10 and 14 semitones. The comparison is by index, so the notes must
    // also leave in ascending order.
    const int expected[] = { 60, 63, 67, 70, 74 };
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ (notes[i].sample, 1500);
        EXPECT_EQ (notes[i].note, expected[i]);
    }
    for (const auto& e : r.midi)
    {
        EXPECT_EQ (e.message.getChannel(), 1);
        EXPECT_FALSE (e.message.isController()) << "incoming controllers are consumed";
    }

    // Exact zero is demanded up to the key's sample; the remaining 548 samples of the 2048 must
    // then hold some sound.
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ (r.audio.getSample (0, i), 0.0f) << i;
    EXPECT_GT (r.audio.getMagnitude (0, 1500, 548), 0.0f);
    EXPECT_EQ (proc.chordRoot.load(), 60);
    EXPECT_EQ (proc.chordNoteCount.load(), 5);
    // The slot just past the count holds -1, which marks the end of the chord for a reader of the
    // array.
    EXPECT_EQ (proc.chordNotes[5].load(), -1);
}

TEST_F (Playing, TempoIsClampedAndMissingTempoMeans120)
{
    sequencer();
    everyStep();
    host.playHead = HostDriver::stopped (10.0);
    const auto slow = host.render ({ on (0, 60) }, 80000, 512);
    // The host says 10 BPM, where a step would last 72000 samples. Steps 36000 apart mean 20 BPM:
    // 60 / 20 = 3 seconds a beat, 144000 samples, a quarter of it per step.
    EXPECT_EQ (onsetTimes (slow), (std::vector<juce::int64> { 0, 36000, 72000 }));

    MarlockProcessor fresh;
    makeExact (fresh);
    fresh.setParam (pSeqOn, 1.0f);
    fresh.setPattern (proc.pattern);
    HostDriver free (fresh, 48000.0, 512);
    // No play head is set on this driver. The steps count from the key, not from 0: 100, then
    // every 6000 samples.
    const auto normal = free.render ({ on (100, 60) }, 20000, 512);
    EXPECT_EQ (onsetTimes (normal), (std::vector<juce::int64> { 100, 6100, 12100, 18100 }));
}

TEST_F (Playing, DefaultPatternFirstChordAndGate)
{
    sequencer();
    const auto r = host.render ({ on (1000, 60) }, 20000, 512);
    const auto times = onsetTimes (r);
    ASSERT_FALSE (times.empty());
    // The key starts the pattern at 1000 and its first two steps are silent, so the first chord
    // falls at 1000 + 2 * 6000.
    EXPECT_EQ (times.front(), 13000) << "step 2 of 1/16 steps at 120 BPM";

    juce::int64 firstOff = -1;
    for (const auto& e : r.midi)
        if (e.message.isNoteOff())
        {
            firstOff = e.sample;
            break;
        }
    // One sample of tolerance leaves room for rounding the gate's end to a whole sample.
    EXPECT_NEAR ((double) firstOff, 13000.0 + 4500.0, 1.0) << "a gate of 0.75 steps";
    EXPECT_GE (proc.stepSerial.load(), 3);
}

TEST_F (Playing, SwingDelaysOddStepsByHalfAStep)
{
    sequencer();
    everyStep();
    proc.setParam (pSwing, 100.0f);
    const auto r = host.render ({ on (0, 60) }, 25000, 512);
    // Full swing moves steps 1 and 3 by 3000 samples, from 6000 to 9000 and from 18000 to 21000.
    // The even steps stay on the grid, so the delay does not add up.
    EXPECT_EQ (onsetTimes (r), (std::vector<juce::int64> { 0, 9000, 12000, 21000, 24000 }));
}

TEST_F (Playing, HostClockTakesAKeyUpTo35msLate)
{
    sequencer();
    everyStep();
    // With the transport rolling, steps lie on the song's grid at 0, 6000, 12000 and so on,
    // wherever the key falls. 35 ms is 1680 samples: a key 960 late still gets its step, one 1920
    // late does not.
    host.playHead = HostDriver::rolling (120.0);
    // 20 ms after the step at 6000: that step fires at once.
    const auto early = host.render ({ on (6960, 60) }, 8000, 512);
    EXPECT_EQ (onsetTimes (early), (std::vector<juce::int64> { 6960 }));

    // A new processor and driver start again from sample 0 with no key held, so the second case
    // owes nothing to the first.
    MarlockProcessor late;
    makeExact (late);
    late.setParam (pSeqOn, 1.0f);
    late.setPattern (proc.pattern);
    HostDriver lateHost (late, 48000.0, 512);
    lateHost.playHead = HostDriver::rolling (120.0);
    // 40 ms after it: the key waits for the next step.
    const auto waits = lateHost.render ({ on (7920, 60) }, 13000, 512);
    EXPECT_EQ (onsetTimes (waits), (std::vector<juce::int64> { 12000 }));
}

TEST_F (Playing, TransportTriggerPlaysTheRootNoteWithTheNoteLane)
{
    sequencer (2);
    Pattern p = mlx::defaultPattern();
    // The default pattern begins with silent steps, so the first must be switched on for a note to
    // be due at sample 0.
    p.lanes[Lane::steps].values[0] = 1.0f;
    p.lanes[Lane::note].values[0] = 3.0f;
    proc.setPattern (p);
    host.playHead = HostDriver::rolling (120.0);

    // No MIDI goes in: whatever sounds was started by the transport alone.
    const auto r = host.render ({}, 1024, 512);
    const auto notes = noteOns (r);
    ASSERT_FALSE (notes.empty());
    EXPECT_EQ (notes.front().sample, 0);
    EXPECT_EQ (notes.front().note, 60) << "root_note A2 (57) + 3";
    EXPECT_TRUE (proc.sequencerPlaying.load());
}

TEST_F (Playing, NoteLaneRootIsClampedTo108)
{
    sequencer();
    Pattern p;
    p.lanes[Lane::steps].values[0] = 1.0f;
    p.lanes[Lane::note].values[0] = 24.0f;
    proc.setPattern (p);
    // Key 100 plus 24 from the note lane would be 124; the root stops at 108.
    host.render ({ on (0, 100) }, 1024, 512);
    EXPECT_EQ (proc.chordRoot.load(), 108);
}

TEST_F (Playing, ChanceZeroPlaysNothingButStepsAdvance)
{
    sequencer();
    everyStep (0.0f);
    const auto r = host.render ({ on (0, 60) }, 20000, 512);
    EXPECT_TRUE (noteOns (r).empty());
    // Steps begin at 0, 6000, 12000 and 18000, so four are counted within 20000 samples. The
    // lane's own position counts from 0 and therefore stands at 3.
    EXPECT_EQ (proc.stepSerial.load(), 4);
    EXPECT_EQ (proc.laneSteps[Lane::steps].load(), 3);
}

TEST_F (Playing, ControllerEchoIsLimitedPerBlock)
{
    std::vector<TimedMidi> events;
    for (int i = 0; i < 100; ++i)
        events.push_back (cc (i, 1, i));
    // All 100 controllers fall into this one block, since the limit is per block: spread over
    // several, more than 64 could come through.
    const auto r = host.render (events, { 512 });
    int ccs = 0;
    for (const auto& e : r.midi)
        ccs += e.message.isControllerOfType (1) ? 1 : 0;
    EXPECT_EQ (ccs, 64);
}

TEST_F (Playing, SustainPedalHoldsReleasedKeysUntilItLifts)
{
    auto r = host.render ({ on (0, 60), cc (100, 64, 127), off (200, 60) }, { 1024 });
    EXPECT_EQ (countNoteOffs (r), 0);
    EXPECT_TRUE (anySounding());

    // The first render covered samples 0 to 1023, so 1100 lies in this one, 76 samples into its
    // block.
    r = host.render ({ cc (1100, 64, 0) }, { 1024 });
    EXPECT_EQ (countNoteOffs (r), 5);
    EXPECT_FALSE (anySounding());
}

TEST_F (Playing, NoteByteAbove127NeitherPlaysNorLiftsThePedal)
{
    // Note 128 is one past the per-key flags: written there, it once lifted the pedal.
    auto r = host.render ({ cc (0, 64, 127), on (100, 60), raw (150, { 0x90, 128, 100 }), off (200, 60) }, { 1024 });
    EXPECT_EQ (noteOns (r).size(), 5u) << "only C3's chord";
    EXPECT_EQ (countNoteOffs (r), 0) << "the pedal still holds C3";
    EXPECT_TRUE (ProcessorProbe::sustainPedal (proc));

    r = host.render ({ cc (1100, 64, 0) }, { 1024 });
    EXPECT_EQ (countNoteOffs (r), 5);
    EXPECT_FALSE (anySounding());
}

TEST_F (Playing, NoteOffByte156UnderThePedalLeavesThePatternMailboxWorking)
{
    // Released under the pedal, note 156 once marked a byte of the mailbox's lock as held.
    host.render ({ cc (0, 64, 127), raw (10, { 0x80, 156, 0 }), raw (20, { 0x90, 156, 0 }) }, { 512 });
    // ASSERT rather than EXPECT: a failure has to end the test here, before setPattern below tries
    // to take the lock.
    ASSERT_TRUE (ProcessorProbe::patternLockIsFree (proc)) << "setPattern would spin for ever";

    Pattern p;
    // Differs from the default pattern in a step and in a lane length, so the comparison at the
    // end cannot succeed on the pattern that was there before.
    p.lanes[Lane::steps].values[3] = 1.0f;
    p.lanes[Lane::note].length = 5;
    proc.setPattern (p);
    host.render ({}, { 512 });
    EXPECT_EQ (ProcessorProbe::audioPattern (proc), p) << "the audio thread takes the new pattern";
}

TEST_F (Playing, MalformedMessagesChangeNothing)
{
    host.beforeBlock = [] (const BlockInfo& block, juce::MidiBuffer& m)
    {
        if (block.index != 0)
            return;
        // Each entry is wrong in one way: a data byte above 127, a missing or surplus byte, no
        // status byte in front, or no bytes at all. Several would have a visible effect if taken
        // at face value: a note, the pedal going down, or all notes off.
        for (const auto& bytes : { std::initializer_list<int> { 0x90, 64, 200 }, { 0x90, 67 }, { 0x90, 70, 100, 1 },
                                   { 0xb0, 1, 200 }, { 0xb0, 64, 255 }, { 0xb0, 123, 0x80 }, { 0xe0, 0, 0x80 },
                                   { 0x3c, 100, 100 }, {} })
            testsupport::appendRawMidi (m, 100, bytes);
    };
    const auto r = host.render ({}, { 512 });
    host.beforeBlock = nullptr;
    EXPECT_TRUE (r.midi.empty());
    EXPECT_EQ (r.audio.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (ProcessorProbe::heldCount (proc), 0);
    EXPECT_FALSE (ProcessorProbe::sustainPedal (proc));
    // The mask 0xffff covers all sixteen channels; 64 is the note of the first malformed message.
    EXPECT_FALSE (proc.keyboardState.isNoteOnForChannels (0xffff, 64)) << "the keyboard state never saw it";

    // A well-formed key afterwards plays as ever.
    EXPECT_EQ (noteOns (host.render ({ on (600, 60) }, { 512 })).size(), 5u);
}

TEST_F (Playing, MonoHandsTheChordBackToTheKeyStillHeld)
{
    // Play mode 1 is MONO; 0 is POLY and 2 LEGATO, as the tests further down use them.
    proc.setParam (pPlayMode, 1.0f);
    auto r = host.render ({ on (0, 60), on (500, 64), off (1000, 64) }, { 2048 });
    const auto notes = noteOns (r);
    ASSERT_FALSE (notes.empty());
    // Key 64 took the chord over at 500. Its release at 1000 finds 60 still down, so the last
    // notes to start are those of 60's chord, at the sample of the release.
    EXPECT_EQ (notes.back().sample, 1000);
    EXPECT_EQ (proc.chordRoot.load(), 60);
    bool rootAt1000 = false;
    for (const auto& n : notes)
        if (n.sample == 1000 && n.note == 60)
        {
            rootAt1000 = true;
            // 0.8 * 127 = 101.6, rounded to 102. The key itself was struck at 100, so this value
            // shows that the restart does not reuse the key's velocity.
            EXPECT_EQ (n.velocity, 102) << "restarts at velocity 0.8";
        }
    EXPECT_TRUE (rootAt1000);

    // Releasing the other key changes nothing.
    MarlockProcessor other;
    makeExact (other);
    other.setParam (pPlayMode, 1.0f);
    HostDriver otherHost (other, 48000.0, 512);
    r = otherHost.render ({ on (0, 60), on (500, 64), off (1000, 60) }, { 2048 });
    // Key 60 no longer owns the chord when it is released, so nothing starts after 64 took over at
    // 500.
    EXPECT_EQ (noteOns (r).back().sample, 500);
    EXPECT_EQ (other.chordRoot.load(), 64);
}

TEST_F (Playing, AllNotesOffStopsALatchedSequencer)
{
    sequencer (1);
    everyStep();
    host.render ({ on (0, 60), off (100, 60) }, 8000, 512);
    EXPECT_TRUE (proc.sequencerPlaying.load()) << "latched: the release does not stop it";

    const auto r = host.render ({ cc (8100, 123, 0) }, { 512 });
    EXPECT_FALSE (proc.sequencerPlaying.load());
    EXPECT_FALSE (anySounding());
    // Another 20000 samples would bring at least three more steps at 120 BPM, so an unchanged
    // counter shows that the clock has really stopped.
    const int serial = proc.stepSerial.load();
    host.render ({}, 20000, 512);
    EXPECT_EQ (proc.stepSerial.load(), serial);
}

TEST_F (Playing, HostileClockNeitherHangsNorPoisons)
{
    sequencer (2);
    everyStep();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each entry gives a tempo, then a song position: NaN, both infinities, and finite values far
    // too large for a sample count.
    const HostPosition positions[] = {
        { HostPosition::Kind::position, nan, nan, true },   { HostPosition::Kind::position, inf, inf, true },
        { HostPosition::Kind::position, -inf, -inf, true }, { HostPosition::Kind::position, 1.0e9, 1.0e300, true },
        { HostPosition::Kind::position, 1.0e9, -1.0e18, true }, { HostPosition::Kind::position, 120.0, 9.0e15, true },
    };
    for (const auto& position : positions)
    {
        host.playHead = HostDriver::fixed (position);
        const auto r = host.render ({ on (host.position(), 60) }, 4096, 512);
        EXPECT_TRUE (allFinite (r.audio));
        const double bpm = ProcessorProbe::bpm (proc);
        // Also rejects NaN, for which both comparisons are false.
        EXPECT_TRUE (bpm >= 20.0 && bpm <= 999.0);
    }

    // Positions that jump wildly every block.
    juce::Random random (7);
    host.playHead = [&random] (const BlockInfo&)
    {
        return HostPosition { HostPosition::Kind::position, random.nextDouble() * 2000.0,
                              (random.nextDouble() - 0.5) * 1.0e13, true };
    };
    const auto r = host.render ({}, 48000, 256);
    EXPECT_TRUE (allFinite (r.audio));
}

TEST_F (Playing, UnpreparedAndEmptyBlocksKeepTheState)
{
    MarlockProcessor unprepared;
    HostOptions options;
    options.prepare = false;
    // Within this test the name hides the raw() helper above.
    HostDriver raw (unprepared, options);
    const auto r = raw.render ({ on (10, 60) }, { 512 });
    EXPECT_EQ (r.audio.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (r.midi.empty());

    // A note-off in a block of 0 samples, and one stamped beyond its block, still end chords.
    const auto played = host.render ({ on (0, 60), on (0, 64) }, { 512 });
    host.beforeBlock = [] (const BlockInfo& block, juce::MidiBuffer& midi)
    {
        if (block.size == 0)
            midi.addEvent (Msg::noteOff (1, 60), 0);
        if (block.size == 256)
            midi.addEvent (Msg::noteOff (1, 64), 5000);
    };
    // The empty block delivers the release of 60 and the next one that of 64, stamped 5000 in a
    // block of 256 samples. Both must be acted on, or a chord stays open.
    const auto rest = host.render ({}, { 0, 256 });
    host.beforeBlock = nullptr;
    EXPECT_GT (countNoteOffs (rest), 0);
    // The note-ons are in the first result and their note-offs in the second, so only the two
    // together can balance.
    EXPECT_TRUE (balanced ({ &played, &rest }));
    EXPECT_FALSE (anySounding());
}

TEST_F (Playing, KeyReleasedAfterModeChangesNeverSticks)
{
    host.render ({ on (0, 60) }, { 512 });
    proc.setParam (pSeqOn, 1.0f);
    // The chord was started by the keyboard mode and the sequencer is on by now, so the release
    // must still find the five notes it opened.
    auto r = host.render ({ off (600, 60) }, { 512 });
    EXPECT_EQ (countNoteOffs (r), 5) << "switching the sequencer on while a key is held";
    proc.setParam (pSeqOn, 0.0f);

    host.render ({ on (1100, 60), on (1100, 65) }, { 512 });
    proc.setParam (pPlayMode, 1.0f);
    r = host.render ({ off (1600, 60), off (1600, 65) }, { 512 });
    EXPECT_EQ (countNoteOffs (r), 10) << "switching POLY to MONO while two keys are held";
    EXPECT_FALSE (anySounding());
}

TEST_F (Playing, KeyReleasedWhileBypassedDoesNotSoundAfterwards)
{
    host.render ({ on (0, 60) }, { 512 });
    host.bypassed = true;
    const auto bypassed = host.render ({ off (600, 60) }, { 512 });
    EXPECT_EQ (countNoteOffs (bypassed), 5) << "open notes are closed at once";
    host.bypassed = false;

    const auto after = host.render ({}, 48000, 512);
    EXPECT_FALSE (anySounding());
    // Compares the last tenth of a second with the first one after bypass. A voice still held at
    // its sustain level would stay well above a tenth of it.
    EXPECT_LT (after.audio.getMagnitude (0, 43200, 4800), 0.1f * after.audio.getMagnitude (0, 0, 4800))
        << "released, so it fades instead of holding its sustain";
    EXPECT_EQ (countNoteOffs (after), 0) << "no second note-off";
}

// A release under bypass that would hand a MONO or LEGATO chord back to a key still
// held (directly or when the pedal lifts) starts no chord: whatever sounds when bypass
// ends has its note open on the MIDI out, and here nothing does.
TEST_F (Playing, ReleaseWhileBypassedStartsNoChordWithoutItsNotes)
{
    // The times in before count from 0, those in bypassed from the start of the bypassed block;
    // the loop shifts them, as the driver expects absolute positions.
    struct Case
    {
        const char* what;
        float playMode;
        std::vector<TimedMidi> before, bypassed;
    };
    const Case cases[] = {
        { "MONO, the newest key released", 1.0f, { on (0, 60), on (100, 64) }, { off (20, 64) } },
        { "LEGATO, the newest key released", 2.0f, { on (0, 60), on (100, 64) }, { off (20, 64) } },
        { "MONO, the pedal lifted", 1.0f, { on (0, 60), on (100, 64), cc (200, 64, 127), off (300, 64) }, { cc (20, 64, 0) } },
    };
    for (const auto& c : cases)
    {
        MarlockProcessor p;
        makeExact (p);
        p.setParam (pPlayMode, c.playMode);
        HostDriver driver (p, 48000.0, 512);
        driver.render (c.before, { 512 });

        driver.bypassed = true;
        auto bypassed = c.bypassed;
        for (auto& e : bypassed)
            e.sample += driver.position();
        // One block of 512 has been rendered, so a release at 20 becomes 532.
        driver.render (bypassed, { 512 });
        driver.bypassed = false;

        // Bypass closed every note it found open, so what opens afterwards is all there is.
        const auto after = driver.render ({}, 4800, 512);
        std::array<int, 128> balance {};
        for (const auto& e : after.midi)
            if (e.message.isNoteOnOrOff())
                balance[(size_t) e.message.getNoteNumber()] += e.message.isNoteOn() ? 1 : -1;
        std::vector<int> sounding, open;
        for (int n = 0; n < 128; ++n)
        {
            // Unpacks the processor's bit set of sounding notes. Both lists are filled in
            // ascending order, so they can be compared directly.
            if (((p.soundingNotes[(size_t) n / 64].load() >> (n % 64)) & 1) != 0)
                sounding.push_back (n);
            // Only a surplus of note-ons counts as open; a stray note-off gives a negative balance
            // and is not listed.
            if (balance[(size_t) n] > 0)
                open.push_back (n);
        }
        EXPECT_EQ (sounding, open) << c.what << ": the voices and the MIDI out agree";
        // Needed beside the comparison, which would also hold if a chord had started properly with
        // its note-ons.
        EXPECT_TRUE (sounding.empty()) << c.what;
    }
}

TEST_F (Playing, BlocksAllocateNothing)
{
    sequencer();
    everyStep();
    std::vector<TimedMidi> events;
    for (int block = 0; block < 40; ++block)
    {
        const juce::int64 t = block * 512;
        // Each block presses a key from 48 to 71. The note-off further down releases the one
        // pressed twelve blocks earlier, as 12 steps on and 12 back are the same in a cycle of 24.
        // About a dozen keys are therefore down at once, while the pedal goes down and up in
        // alternate blocks.
        events.push_back (on (t + 10, 48 + block % 24));
        events.push_back (cc (t + 20, 64, block % 2 == 0 ? 127 : 0));
        events.push_back ({ t + 30, Msg::pitchWheel (1, (block * 977) % 16384) });
        events.push_back (cc (t + 40, 1, block % 128));
        events.push_back (off (t + 300, 48 + (block + 12) % 24));
    }
    // Warm up: the host's own buffers reach their size.
    host.render (events, 40 * 512, 512);

    // Optional, so that a counter can be created just before each block and destroyed right after
    // it: what the driver allocates between blocks is not counted.
    std::optional<testsupport::AllocationCounter> counter;
    std::size_t allocations = 0;
    host.beforeBlock = [&] (const BlockInfo&, juce::MidiBuffer&) { counter.emplace(); };
    host.afterBlock = [&] (const BlockInfo&, const juce::MidiBuffer&)
    {
        // Read before the reset, which destroys the counter and its count.
        allocations += counter->count();
        counter.reset();
    };
    // Moves the same events past the warm-up's 20480 samples, so that the measured pass plays them
    // again at the same places in its blocks.
    for (auto& e : events)
        e.sample += 40 * 512;
    // Presses a key through the keyboard state as well, so that this way in is part of the
    // measured blocks.
    proc.keyboardState.noteOn (1, 70, 0.85f);
    host.render (events, 40 * 512, 512);
    host.beforeBlock = nullptr;
    host.afterBlock = nullptr;
    EXPECT_EQ (allocations, 0u);
    // Guards against an empty success: blocks that had fallen idle would allocate nothing either.
    EXPECT_TRUE (proc.sequencerPlaying.load());
}

// The display reads the published chord whole while the audio thread publishes chord
// after chord: every read is one of the chords, never a mix of two.
TEST (ChordFeedback, ThePublishedChordIsReadWhole)
{
    MarlockProcessor proc;
    // The two chords differ in root, count and every checked note, so a read that mixes them
    // matches neither. The zeros past the count must not show up: the reader expects -1 there.
    const std::array<int, 8> low { 40, 44, 47, 0, 0, 0, 0, 0 };
    const std::array<int, 8> high { 90, 91, 92, 93, 94, 95, 96, 0 };
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        for (int i = 0; ! stop; ++i)
            i % 2 == 0 ? ProcessorProbe::publishChord (proc, low, 3, 40) : ProcessorProbe::publishChord (proc, high, 7, 90);
    });

    int torn = 0, lows = 0, highs = 0;
    const auto until = juce::Time::getMillisecondCounter() + 5000;
    // At least 200000 reads, then on until each chord was seen 1000 times or five seconds have
    // passed, so a slow or unevenly scheduled machine ends the loop too.
    for (int read = 0; read < 200000 || ((lows < 1000 || highs < 1000) && juce::Time::getMillisecondCounter() < until); ++read)
    {
        const auto c = proc.publishedChord();
        const bool isLow = c.root == 40 && c.count == 3 && c.notes[0] == 40 && c.notes[2] == 47 && c.notes[3] == -1;
        const bool isHigh = c.root == 90 && c.count == 7 && c.notes[0] == 90 && c.notes[6] == 96 && c.notes[7] == -1;
        // What a read finds before the other thread has published anything; it is whole, so it
        // does not count as torn.
        const bool initial = c.count == 0 && c.root == 57;
        lows += isLow ? 1 : 0;
        highs += isHigh ? 1 : 0;
        torn += (isLow || isHigh || initial) ? 0 : 1;
    }
    // Must come before the join, which would otherwise wait for ever on a thread that loops until
    // it sees the flag.
    stop = true;
    audio.join();
    EXPECT_EQ (torn, 0);
    // Without both chords having been seen, no torn reads would prove nothing: every read might
    // have found the initial state.
    EXPECT_GT (lows, 0);
    EXPECT_GT (highs, 0);
}
