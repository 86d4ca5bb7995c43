#include <gtest/gtest.h>

#include "core/Params.h"
#include "engine/Instrument.h"

#include <cmath>

// The instrument alone: a chord rendered slice by slice goes through the effects and the
// output stage into the host's channels, and preparing again silences every voice with
// a note-off for each note that went out.
TEST (Instrument, RendersAChordAndPreparingSilencesIt)
{
    mlx::Instrument instrument;
    mlx::MidiOutQueue queue;
    instrument.setMidiOut (&queue);
    instrument.prepare (48000.0, 512, 0.0f, mlx::kernelsFor (mlx::simd::hostLevel()));

    mlx::SynthSettings settings;
    mlx::ChordShape shape;
    shape.human = 0.0f;
    const auto snapshot = mlx::defaultValues();
    std::vector<float> left (512), right (512);
    float peak = 0.0f;
    for (int chunk = 0; chunk < 20; ++chunk)
    {
        instrument.beginChunk (0, 512);
        if (chunk == 0)
            instrument.startChord ({ 60, 60, 1.0f, 0.0f, 1.0f, 1.0f, -1 }, shape, settings);
        for (int at = 0; at < 512; at += mlx::Synth::maxSlice)
            instrument.render (at, mlx::Synth::maxSlice, settings);
        peak = std::max (peak, instrument.finishChunk (left.data(), right.data(), 512, snapshot, 120.0, { 0.0, 0.0 }));
    }
    EXPECT_GT (peak, 0.01f);
    EXPECT_LE (peak, 1.0f);
    const int sounding = instrument.activeVoices();
    EXPECT_GT (sounding, 0);

    queue.clear();
    instrument.prepare (48000.0, 512, 0.0f, mlx::kernelsFor (mlx::simd::hostLevel()));
    EXPECT_EQ (instrument.activeVoices(), 0);
    EXPECT_EQ (queue.count, sounding);
    for (int i = 0; i < queue.count; ++i)
        EXPECT_EQ (queue.events[(size_t) i].type, mlx::MidiOutEvent::noteOff);
}
