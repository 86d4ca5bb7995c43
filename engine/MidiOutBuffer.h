#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/MidiOutQueue.h"

#include <cstdint>

namespace mlx
{
// The block's MIDI output, written into storage sized in prepareToPlay and handed to the
// host by swapping storage with the host's buffer: adding the events never allocates
// on the audio thread, whatever the host's buffer held before.
class MidiOutBuffer
{
public:
    // Every event a block can emit: the queue's, a note-off before each repeated
    // note-on, and a note-off for each of the 128 notes when bypass closes them.
    static constexpr int maxEvents = MidiOutQueue::capacity + MidiOutQueue::maxNoteOns + 128;
    // A stored event: its time, its size and three bytes of message.
    static constexpr int bytesPerEvent = (int) (sizeof (std::int32_t) + sizeof (std::uint16_t)) + 3;
    static constexpr int capacityBytes = maxEvents * bytesPerEvent;

    // prepareToPlay: both buffers get their full size.
    void prepare();

    // The empty buffer to write this block's events into.
    juce::MidiBuffer& start() noexcept;

    // The written events become the host's; the host's old storage is kept aside when
    // it is not one of the two full-sized ones. A host that passes the same buffer
    // every block (as hosts do) thus always hands a full-sized one back.
    void handOver (juce::MidiBuffer& host) noexcept;

private:
    bool isOurs (const juce::MidiBuffer& b) const noexcept;

    juce::MidiBuffer out, spare;
    const void* ours[2] {}; // the two full-sized storages, wherever they have gone

};
} // namespace mlx
