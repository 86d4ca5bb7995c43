#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/Params.h"
#include "engine/Chorus.h"
#include "engine/Drive.h"
#include "engine/Kernels.h"
#include "engine/OutputStage.h"
#include "engine/SpaceReverb.h"
#include "engine/Synth.h"
#include "engine/TapeEcho.h"

namespace mlx
{
// The sound of the instrument: the chord synthesizer, the effects chain (drive, chorus,
// tape echo, space reverb) and the output stage, with the six scratch channels between
// them (0/1 dry, 2/3 echo send, 4/5 space send). The processor drives it a chunk at a
// time. Audio thread, except prepare.
class Instrument
{
public:
    // prepareToPlay: the rate, the largest chunk, the copy of the vector kernels; every
    // voice is silenced (note-offs for its reported notes) and every effect restarted;
    // the volume starts at its gain without a glide.
    void prepare (double sampleRate, int chunkSize, float volumeDb, const Kernels& kernels);

    // A chunk of numSamples starts at sample offset of the host block.
    void beginChunk (int offset, int numSamples) noexcept;
    // The synth into the scratch channels from sample start for count samples (one slice).
    void render (int start, int count, const SynthSettings& settings) noexcept;
    // Effects and output stage into the host's channels (right null: mono); the chunk's
    // peak after the clipper.
    float finishChunk (float* left, float* right, int numSamples, const ParamValues& snapshot, double bpm,
                       fx::ChunkTime time) noexcept;

    const juce::AudioBuffer<float>& scratchChannels() const noexcept { return scratch; }

    // Which copy of the vector kernels renders the voices and runs the effects.
    void setKernels (const Kernels& kernels) noexcept;

    Synth synth;
    fx::Drive drive;
    fx::Chorus chorus;
    fx::TapeEcho echo;
    twk::space::SpaceReverb space;

private:
    juce::AudioBuffer<float> scratch;
    const Kernels* kernels = &kernelsFor (simd::hostLevel());
    double sampleRate = 44100.0;
    // Output stage gains, glided across chunks.
    float pumpGain = 1.0f;
    float volumeGain = 1.0f;
};
} // namespace mlx
