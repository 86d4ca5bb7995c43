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

    // Where the synth queues the MIDI notes it plays; set once, before prepare.
    void setMidiOut (MidiOutQueue* queue) noexcept { synth.setMidiOut (queue); }
    // Another copy of the vector kernels for the synth and every effect (after prepare).
    void setKernels (const Kernels& kernels) noexcept;
    simd::Level kernelLevel() const noexcept { return synth.kernelLevel(); }

    // A chunk of numSamples starts at sample offset of the host block.
    void beginChunk (int offset, int numSamples) noexcept;

    // A chord starts at the synth's current position.
    void startChord (const ChordEvent& event, const ChordShape& shape, const SynthSettings& settings) noexcept
    {
        synth.start (event, shape, settings);
    }
    // The voices of one chord event go into their release.
    void releaseChord (int eventId) noexcept { synth.releaseEvent (eventId); }
    // All notes off: every sounding voice goes into its release.
    void releaseAll() noexcept { synth.releaseAll(); }
    // Bypass: the voices forget their MIDI notes without stopping.
    void forgetMidiNotes() noexcept { synth.forgetMidiNotes(); }

    // The synth into the scratch channels from sample start for count samples (one slice).
    void render (int start, int count, const SynthSettings& settings) noexcept;
    // Effects and output stage into the host's channels (right null: mono); the chunk's
    // peak after the clipper.
    float finishChunk (float* left, float* right, int numSamples, const ParamValues& snapshot, double bpm,
                       fx::ChunkTime time) noexcept;

    ChordFeedback lastChord() const noexcept { return synth.lastChord(); }
    NoteMask soundingNotes() const noexcept { return synth.soundingNotes(); }
    int activeVoices() const noexcept { return synth.activeVoiceCount(); }
    const juce::AudioBuffer<float>& scratchChannels() const noexcept { return scratch; }

    // Whether the echo and the reverb found themselves silent in the last chunk, and a
    // switch that keeps both on their full path (tests compare the two).
    bool echoRested() const noexcept { return echo.lastChunkRested(); }
    bool spaceRested() const noexcept { return space.lastChunkRested(); }
    void setAlwaysFullEffectPaths (bool on) noexcept;

private:
    Synth synth;
    fx::Drive drive;
    fx::Chorus chorus;
    fx::TapeEcho echo;
    twk::space::SpaceReverb space;

    juce::AudioBuffer<float> scratch;
    const Kernels* kernels = &kernelsFor (simd::hostLevel());
    double sampleRate = 44100.0;
    // Output stage gains, glided across chunks.
    float pumpGain = 1.0f;
    float volumeGain = 1.0f;
};
} // namespace mlx
