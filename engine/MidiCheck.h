#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace mlx
{
// Whether bytes from a host form one complete channel message: a status byte 0x80 to
// 0xEF followed by exactly the data bytes its kind takes, each 0..127. A note or
// velocity byte above 127 is refused, never masked into another note. System messages
// are refused as well: the instrument has no use for them.
bool isWellFormedMidi (const juce::uint8* bytes, int size) noexcept;

// The host's buffer itself when every event in it is well formed; otherwise `spare`,
// refilled with only the events that are, in their order. Nothing allocates while
// `spare` has room for them.
juce::MidiBuffer& wellFormedMidi (juce::MidiBuffer& midi, juce::MidiBuffer& spare);
} // namespace mlx
