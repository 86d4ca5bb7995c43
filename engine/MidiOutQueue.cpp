/*
 * Gathers the MIDI a block produces and turns it into channel 1 messages. MidiOutQueue::push sorts
 * events by time as they arrive, and emitMidiOut writes them to the JUCE buffer and empties the
 * queue. The per-note counts outlive the block, so overlapping strikes of one note are closed
 * together; closeOpenNotes uses the same counts to end what is still open.
 */
#include "engine/MidiOutQueue.h"

namespace mlx
{
void MidiOutQueue::push (const MidiOutEvent& event) noexcept
{
    if (count >= capacity)
        return;

    if (event.type == MidiOutEvent::noteOn)
    {
        if (noteOnCount >= maxNoteOns)
            return;
        ++noteOnCount;
    }
    else if (event.type == MidiOutEvent::controller || event.type == MidiOutEvent::pitchBend)
    {
        // Controllers and bends share this limit. With it and the note-on limit both spent, 512 -
        // 160 - 64 still leaves 288 places for note-offs.
        if (controllerCount >= maxControllers)
            return;
        ++controllerCount;
    }

    // Insertion from the end keeps events of equal time in push order.
    int i = count;
    while (i > 0 && events[(size_t) i - 1].time > event.time)
    {
        events[(size_t) i] = events[(size_t) i - 1];
        --i;
    }
    events[(size_t) i] = event;
    ++count;
}

void emitMidiOut (MidiOutQueue& queue, OutNoteCounts& counts, juce::MidiBuffer& midi, int numSamples)
{
    const int last = juce::jmax (numSamples, 1) - 1;

    for (int i = 0; i < queue.count; ++i)
    {
        const auto& e = queue.events[(size_t) i];
        const int t = juce::jlimit (0, last, e.time);
        const int d = e.data & 0x7f;
        auto& open = counts[(size_t) d];

        switch (e.type)
        {
            case MidiOutEvent::noteOff:
                // With two note-ons open, the first note-off just lowers the count from 2 to 1;
                // the second reaches 0 and is sent.
                if (open > 0 && --open == 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, d, (juce::uint8) 0), t);
                break;

            case MidiOutEvent::noteOn:
                // A note struck again is ended first, so the host sees on, off, on.
                if (open > 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, d, (juce::uint8) 0), t);
                // Velocity is at least 1 because a MIDI note-on with velocity 0 means note-off.
                midi.addEvent (juce::MidiMessage::noteOn (1, d, (juce::uint8) juce::jlimit (1, 127, e.value)), t);
                // Stopping at 255 keeps the byte from wrapping to 0, which would mark a sounding
                // note as closed.
                if (open < 255)
                    ++open;
                break;

            case MidiOutEvent::controller:
                midi.addEvent (juce::MidiMessage::controllerEvent (1, d, juce::jlimit (0, 127, e.value)), t);
                break;

            case MidiOutEvent::pitchBend:
                midi.addEvent (juce::MidiMessage::pitchWheel (1, juce::jlimit (0, 16383, e.value)), t);
                break;

            default:
                break;
        }
    }

    queue.clear();
}

void closeOpenNotes (OutNoteCounts& counts, juce::MidiBuffer& midi)
{
    for (int n = 0; n < 128; ++n)
    {
        if (counts[(size_t) n] > 0)
        {
            midi.addEvent (juce::MidiMessage::noteOff (1, n, (juce::uint8) 0), 0);
            counts[(size_t) n] = 0;
        }
    }
}
} // namespace mlx
