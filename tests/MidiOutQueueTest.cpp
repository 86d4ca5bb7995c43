/*
 * Checks the path of outgoing MIDI: events are pushed into a bounded queue that keeps them sorted
 * by time, then emitted into a JUCE buffer, which empties the queue. The per-note counts of open
 * notes belong to the caller and must persist from block to block, since they decide which
 * note-offs are sent and what has to be closed on bypass.
 */
#include "engine/MidiOutQueue.h"

#include <gtest/gtest.h>

#include <vector>

using mlx::MidiOutEvent;

namespace
{
std::vector<std::vector<int>> messages (const juce::MidiBuffer& midi)
{
    std::vector<std::vector<int>> result;
    for (const auto meta : midi)
    {
        const auto* d = meta.data;
        std::vector<int> row { meta.samplePosition };
        for (int i = 0; i < meta.numBytes; ++i)
            row.push_back (d[i]);
        result.push_back (row);
    }
    return result;
}
} // namespace

TEST (MidiOutQueue, KeepsTimeOrderAndPushOrderForEqualTimes)
{
    mlx::MidiOutQueue q;
    // The data numbers serve as labels. Equal times keep push order whatever the kind: at time 10
    // the note-on 61 stays ahead of the note-off 63.
    q.push ({ 50, 100, MidiOutEvent::noteOn, 60 });
    q.push ({ 10, 100, MidiOutEvent::noteOn, 61 });
    q.push ({ 50, 0, MidiOutEvent::noteOff, 62 });
    q.push ({ 10, 0, MidiOutEvent::noteOff, 63 });
    q.push ({ 30, 64, MidiOutEvent::controller, 1 });

    const int expected[] { 61, 63, 1, 60, 62 };
    ASSERT_EQ (q.count, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (q.events[(size_t) i].data, expected[i]) << i;
}

TEST (MidiOutQueue, DropsEventsBeyondItsLimits)
{
    mlx::MidiOutQueue q;
    for (int i = 0; i < 200; ++i)
        q.push ({ i, 100, MidiOutEvent::noteOn, (std::uint8_t) (i % 128) });
    // Note-ons stop at 160, and it is the newest that are refused, as the last one kept has time
    // 159.
    EXPECT_EQ (q.count, 160);
    EXPECT_EQ (q.events[159].time, 159); // the first 160 by push order

    for (int i = 0; i < 100; ++i)
        q.push ({ 0, 1, i % 2 ? MidiOutEvent::controller : MidiOutEvent::pitchBend, 1 });
    // Controllers and bends share one limit of 64, which makes 160 + 64 = 224 events.
    EXPECT_EQ (q.controllerCount, 64);
    EXPECT_EQ (q.count, 224);

    for (int i = 0; i < 400; ++i)
        q.push ({ 0, 0, MidiOutEvent::noteOff, 60 });
    // Note-offs are held back just by the total: 288 of the 400 fit before 512 is reached.
    EXPECT_EQ (q.count, 512);

    q.clear();
    EXPECT_EQ (q.count + q.noteOnCount + q.controllerCount, 0);
    // This push would be refused if clear left the note-on count at its limit.
    q.push ({ 0, 100, MidiOutEvent::noteOn, 60 });
    EXPECT_EQ (q.count, 1);
}

TEST (MidiOutQueue, EmitsOneNoteOffPerNoteOnAndClampsTimes)
{
    mlx::MidiOutQueue q;
    mlx::OutNoteCounts counts {};
    juce::MidiBuffer midi;

    q.push ({ 5000, 0, MidiOutEvent::noteOff, 64 });    // never opened: nothing
    q.push ({ -3, 200, MidiOutEvent::noteOn, 60 });     // velocity clamped, time clamped to 0
    q.push ({ 10, 0, MidiOutEvent::noteOn, 60 });       // repeated: off first; velocity at least 1
    q.push ({ 20, 300, MidiOutEvent::controller, 1 });
    // 16383 is 127 * 128 + 127, so both data bytes of the bend are 127.
    q.push ({ 30, 16383, MidiOutEvent::pitchBend, 0 });
    q.push ({ 5000, 0, MidiOutEvent::noteOff, 60 });    // swallowed: one note-on still open
    mlx::emitMidiOut (q, counts, midi, 256);

    const std::vector<std::vector<int>> expected {
        { 0, 0x90, 60, 127 },
        { 10, 0x80, 60, 0 },
        { 10, 0x90, 60, 1 },
        { 20, 0xB0, 1, 127 },
        { 30, 0xE0, 127, 127 },
    };
    EXPECT_EQ (messages (midi), expected);
    EXPECT_EQ (q.count, 0);
    // Note 60 was opened twice and closed once, so its count went 1, 2, 1; the note-off further
    // down takes it to 0 and is sent.
    EXPECT_EQ (counts[60], 1);

    midi.clear();
    q.push ({ 7, 0, MidiOutEvent::noteOff, 60 });
    mlx::emitMidiOut (q, counts, midi, 0); // an empty block emits at sample 0
    EXPECT_EQ (messages (midi), (std::vector<std::vector<int>> { { 0, 0x80, 60, 0 } }));
    EXPECT_EQ (counts[60], 0);

    // Bypass closes what is still open, once.
    midi.clear();
    q.push ({ 0, 90, MidiOutEvent::noteOn, 70 });
    mlx::emitMidiOut (q, counts, midi, 64);
    midi.clear();
    mlx::closeOpenNotes (counts, midi);
    EXPECT_EQ (messages (midi), (std::vector<std::vector<int>> { { 0, 0x80, 70, 0 } }));
    EXPECT_EQ (counts[70], 0);
}
