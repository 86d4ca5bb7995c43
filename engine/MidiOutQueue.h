#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace mlx
{
// One MIDI event for the host's output, stamped with its sample in the host block.
struct MidiOutEvent
{
    enum Type : std::uint8_t { noteOff = 0, noteOn = 1, controller = 2, pitchBend = 3 };

    int time = 0;
    int value = 0;          // velocity, controller value or 14-bit bend; 0 for note-off
    std::uint8_t type = noteOff;
    std::uint8_t data = 0;  // note, controller number, 0 for bend
};

// Fixed-size, time-ordered queue filled on the audio thread during a block and
// emptied at its end; full means the event is dropped, never a reallocation.
struct MidiOutQueue
{
    static constexpr int capacity = 512;
    static constexpr int maxNoteOns = 160;
    static constexpr int maxControllers = 64;

    std::array<MidiOutEvent, capacity> events {};
    int count = 0;
    int noteOnCount = 0;
    int controllerCount = 0;

    void push (const MidiOutEvent& event) noexcept;
    void clear() noexcept { count = noteOnCount = controllerCount = 0; }
};

// Note-ons sent to the host and not yet ended, per MIDI note.
using OutNoteCounts = std::array<std::uint8_t, 128>;

// Turns the queue into channel-1 messages for a block of numSamples samples, so that
// every note-on the host sees is closed by exactly one note-off; then empties it.
void emitMidiOut (MidiOutQueue& queue, OutNoteCounts& counts, juce::MidiBuffer& midi, int numSamples);

// Bypass: one note-off at sample 0 for every open note, and the counters start over.
void closeOpenNotes (OutNoteCounts& counts, juce::MidiBuffer& midi);
} // namespace mlx
