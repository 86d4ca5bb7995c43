#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace testsupport
{
// Appends one event of any bytes and any length straight into a MIDI buffer's storage,
// as a careless host may (juce::MidiBuffer::addEvent would cut it to the length its
// status implies). The sample must not lie before the buffer's last event.
inline void appendRawMidi (juce::MidiBuffer& midi, int sample, const juce::uint8* bytes, int size)
{
    const auto time = (juce::int32) sample;
    const auto length = (juce::uint16) size;
    midi.data.addArray (reinterpret_cast<const juce::uint8*> (&time), (int) sizeof (time));
    midi.data.addArray (reinterpret_cast<const juce::uint8*> (&length), (int) sizeof (length));
    midi.data.addArray (bytes, size);
}

inline void appendRawMidi (juce::MidiBuffer& midi, int sample, std::initializer_list<int> bytes)
{
    juce::uint8 data[16] {};
    int n = 0;
    for (const int b : bytes)
        data[n++] = (juce::uint8) b;
    appendRawMidi (midi, sample, data, n);
}
} // namespace testsupport
