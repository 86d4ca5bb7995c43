#pragma once

#include "core/Chords.h"
#include "engine/MidiOutQueue.h"
#include "engine/SineTable.h"
#include "engine/Synth.h"
#include "support/SynthProbe.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport
{
// A synth wired to its own MIDI-out queue and six output channels, rendered the way
// the processor does it: one chunk at a time, in slices of at most 64 samples.
struct SynthRig
{
    mlx::Synth synth;
    mlx::MidiOutQueue queue;
    mlx::SynthSettings settings;
    mlx::ChordShape shape;
    std::array<std::vector<float>, 6> out;

    explicit SynthRig (double sampleRate = 48000.0)
    {
        mlx::sineTable();
        synth.setSampleRate (sampleRate);
        synth.setMidiOut (&queue);
        shape.human = 0.0f;
    }

    // Starts a chord at the current position of the chunk.
    void play (int key, float velocity = 1.0f, int gateSamples = -1, int id = -1)
    {
        synth.start ({ id < 0 ? key : id, key, velocity, 0.0f, 1.0f, 1.0f, gateSamples }, shape, settings);
    }

    // Renders a fresh chunk of n samples at block offset 0.
    void render (int n)
    {
        for (auto& ch : out)
            ch.assign ((size_t) n, 0.0f);
        synth.beginChunk (0);
        renderUntil (n);
    }

    // Continues the current chunk up to sample t.
    void renderUntil (int t)
    {
        for (int pos = synth.renderedSamples(); pos < t;)
        {
            const int n = std::min (t - pos, mlx::Synth::maxSlice);
            synth.render (out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data(),
                          out[5].data(), pos, n, settings);
            pos += n;
        }
    }

    void beginChunk (int n)
    {
        for (auto& ch : out)
            ch.assign ((size_t) n, 0.0f);
        synth.beginChunk (0);
    }
};

inline int chordIndex (const std::string& longName)
{
    const auto& types = mlx::chordTypes();
    for (size_t i = 0; i < types.size(); ++i)
        if (longName == types[i].longName)
            return (int) i;
    return -1;
}
} // namespace testsupport
