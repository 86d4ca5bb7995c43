/*
 * Checks the filter that stands between the host's MIDI and the engine. One function judges a
 * single message by its bytes and length; the other applies that to a whole buffer and returns a
 * reference either to the host's own buffer, if nothing has to go, or to a spare buffer holding
 * the admitted events. The caller must therefore keep both buffers alive while it uses the result.
 */
#include "engine/MidiCheck.h"
#include "support/RawMidi.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Flattens each event to its sample position followed by its bytes, so that one comparison of
// vectors covers times, contents and order.
std::vector<std::vector<int>> events (const juce::MidiBuffer& midi)
{
    std::vector<std::vector<int>> result;
    for (const auto meta : midi)
    {
        std::vector<int> row { meta.samplePosition };
        for (int i = 0; i < meta.numBytes; ++i)
            row.push_back (meta.data[i]);
        result.push_back (row);
    }
    return result;
}
} // namespace

TEST (MidiCheck, AdmitsOnlyCompleteChannelMessagesWithSevenBitData)
{
    struct Case
    {
        std::vector<int> bytes;
        bool wellFormed;
        const char* what;
    };
    // The status fixes the length: 0xC0 and 0xD0 take one data byte, the other channel messages
    // two. Statuses from 0xF0 up are refused even when complete.
    const Case cases[] {
        { { 0x90, 60, 100 }, true, "note-on" },
        { { 0x8f, 127, 0 }, true, "note-off on channel 16, note 127" },
        { { 0x90, 0, 0 }, true, "note-on of note 0, velocity 0" },
        { { 0xb0, 64, 127 }, true, "controller" },
        { { 0xe0, 0x7f, 0x7f }, true, "pitch bend" },
        { { 0xc0, 5 }, true, "program change" },
        { { 0xd0, 100 }, true, "channel pressure" },
        { { 0x90, 128, 100 }, false, "note 128" },
        { { 0x80, 156, 0 }, false, "note 156" },
        { { 0x90, 255, 127 }, false, "note 255" },
        { { 0x90, 60, 128 }, false, "velocity 128" },
        { { 0xa0, 60, 200 }, false, "aftertouch 200" },
        { { 0xb0, 1, 200 }, false, "controller value 200" },
        { { 0xb0, 192, 0 }, false, "controller number 192" },
        { { 0xe0, 0, 0x80 }, false, "bend with a high byte of 128" },
        { { 0xd0, 0x80 }, false, "pressure 128" },
        { { 0x90, 60 }, false, "note-on without its velocity" },
        { { 0x90 }, false, "a status alone" },
        { { 0x90, 60, 100, 7 }, false, "note-on with a fourth byte" },
        { { 0xc0, 5, 6 }, false, "program change with two data bytes" },
        { { 0x3c, 100, 1 }, false, "data bytes without a status" },
        { {}, false, "no bytes" },
        { { 0xf0, 0x7e, 0xf7 }, false, "system exclusive" },
        { { 0xf8 }, false, "clock" },
        { { 0xff, 0x2f, 0x00 }, false, "meta event" },
    };
    for (const auto& c : cases)
    {
        // Bytes a case doesn't give stay 0, which would be valid data. A message such as 0x90, 60
        // can thus be refused only by the length passed in. A case may hold at most 8 bytes.
        juce::uint8 bytes[8] {};
        for (size_t i = 0; i < c.bytes.size(); ++i)
            bytes[i] = (juce::uint8) c.bytes[i];
        EXPECT_EQ (mlx::isWellFormedMidi (bytes, (int) c.bytes.size()), c.wellFormed) << c.what;
    }
    EXPECT_FALSE (mlx::isWellFormedMidi (nullptr, 3));
}

TEST (MidiCheck, MalformedEventsAreLeftOutAndTheRestKeepTheirOrder)
{
    juce::MidiBuffer host, spare;
    testsupport::appendRawMidi (host, 3, { 0x90, 60, 100 });
    testsupport::appendRawMidi (host, 5, { 0xb0, 64, 127 });
    EXPECT_EQ (&mlx::wellFormedMidi (host, spare), &host) << "a clean buffer is used as it is";

    testsupport::appendRawMidi (host, 5, { 0x80, 156, 0 });
    testsupport::appendRawMidi (host, 5, { 0xe0, 0, 64 });
    testsupport::appendRawMidi (host, 9, { 0x90, 62, 100, 1 });
    testsupport::appendRawMidi (host, 9, {});
    testsupport::appendRawMidi (host, 12, { 0x80, 60, 0 });

    // Of the seven events, note 156, the four-byte message and the empty one drop out. The bend at
    // sample 5 must still follow the controller at the same sample.
    const auto& admitted = mlx::wellFormedMidi (host, spare);
    EXPECT_EQ (&admitted, &spare);
    const std::vector<std::vector<int>> expected { { 3, 0x90, 60, 100 }, { 5, 0xb0, 64, 127 }, { 5, 0xe0, 0, 64 }, { 12, 0x80, 60, 0 } };
    EXPECT_EQ (events (admitted), expected);
    EXPECT_EQ (host.getNumEvents(), 7) << "the host's buffer is left as it came";

    // The spare buffer starts afresh each time.
    juce::MidiBuffer second;
    // The spare buffer still holds four events from above, and the only new one is refused, so
    // anything left in it would be stale.
    testsupport::appendRawMidi (second, 0, { 0x90, 128, 1 });
    EXPECT_EQ (&mlx::wellFormedMidi (second, spare), &spare);
    EXPECT_TRUE (spare.isEmpty());
}
