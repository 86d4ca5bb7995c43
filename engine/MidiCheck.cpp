/*
 * Filters the host's MIDI by testing each event's bytes, copying into the spare buffer only when
 * some event fails.
 */
#include "engine/MidiCheck.h"

#include <algorithm>

namespace mlx
{
bool isWellFormedMidi (const juce::uint8* bytes, int size) noexcept
{
    if (bytes == nullptr || size < 1 || bytes[0] < 0x80 || bytes[0] >= 0xf0)
        return false;

    // Program change and channel pressure carry one data byte, the other kinds two.
    const int kind = bytes[0] & 0xf0;
    // The bytes 0x90 0x3C 0x64 pass with three; 0xC0 0x05 passes with two and would fail with
    // three.
    if (size != (kind == 0xc0 || kind == 0xd0 ? 2 : 3))
        return false;

    for (int i = 1; i < size; ++i)
        if (bytes[i] > 0x7f)
            return false;
    return true;
}

juce::MidiBuffer& wellFormedMidi (juce::MidiBuffer& midi, juce::MidiBuffer& spare)
{
    const auto wellFormed = [] (const juce::MidiMessageMetadata& m) { return isWellFormedMidi (m.data, m.numBytes); };
    // True for an empty buffer too, which is then returned as it is.
    if (std::all_of (midi.begin(), midi.end(), wellFormed))
        return midi;

    spare.clear();
    for (const auto m : midi)
        if (wellFormed (m))
            spare.addEvent (m.data, m.numBytes, m.samplePosition);
    return spare;
}
} // namespace mlx
