#pragma once

#include "engine/ChordEvent.h"
#include "engine/ChordFeedback.h"
#include "engine/ChordShape.h"
#include "engine/Kernels.h"
#include "engine/MidiOutQueue.h"
#include "engine/NoteMask.h"
#include "engine/SynthSettings.h"
#include "engine/SynthVoice.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace mlx
{
// The 80-voice chord synthesizer: builds chords, allocates voices and renders them
// into a dry, an echo-send and a space-send pair. Audio thread only.
class Synth
{
public:
    static constexpr int numVoices = 80;
    static constexpr int maxSlice = synthMaxSlice;

    // Plain data apart (engine/SynthVoice.h), so the kernels need not include the synth.
    using Voice = SynthVoice;
    using Stage = SynthVoice::Stage;
    static constexpr Stage attackStage = SynthVoice::attackStage, decayStage = SynthVoice::decayStage,
                           releaseStage = SynthVoice::releaseStage;

    Synth();

    // prepareToPlay: the device rate, and the ACID feedback high-pass that follows it.
    void setSampleRate (double newSampleRate) noexcept;
    // prepareToPlay: which copy of the vector kernels renders the voices.
    void setKernels (const Kernels& k) noexcept { kernels = &k; }
    simd::Level kernelLevel() const noexcept { return kernels->level; }
    // Where the synth queues the MIDI notes it plays (null: nowhere); set once.
    void setMidiOut (MidiOutQueue* queue) noexcept { midiOut = queue; }

    // prepareToPlay: silences every voice (note-offs for reported notes) and forgets the last chord.
    void reset() noexcept;

    // A chunk starts at sample offset of the host block: the MIDI-out times count from
    // there, and nothing of the chunk is rendered yet.
    void beginChunk (int offset) noexcept;

    // Builds the chord and starts its voices at the current position.
    void start (const ChordEvent& event, const ChordShape& shape, const SynthSettings& settings) noexcept;

    // Every voice of the event that is sounding and not yet releasing goes into its
    // release, its MIDI note ending at the current position.
    void releaseEvent (int eventId) noexcept;
    // All notes off: as releaseEvent for every event.
    void releaseAll() noexcept;
    // Bypass: every voice forgets its MIDI notes without stopping.
    void forgetMidiNotes() noexcept;

    // Adds count (at most maxSlice) samples from index start into the six buffers.
    void render (float* dryLeft, float* dryRight, float* echoLeft, float* echoRight,
                 float* spaceLeft, float* spaceRight, int start, int count,
                 const SynthSettings& settings) noexcept;

    // The chord the last start built.
    ChordFeedback lastChord() const noexcept { return ChordFeedback::of (chordNotes, chordCount, chordRoot); }
    // The notes of the voices sounding and not releasing (a voice still waiting for its
    // strum or humanize delay does not sound yet).
    NoteMask soundingNotes() const noexcept;
    // Voices sounding or releasing.
    int activeVoiceCount() const noexcept;
    // Samples of the current chunk rendered so far.
    int renderedSamples() const noexcept { return renderedTo; }
    // The voice pool as it stands, for inspection.
    const std::array<Voice, numVoices>& voicePool() const noexcept { return voices; }

private:
    friend struct SynthProbe; // tests set up voices by hand

    void startVoice (Voice& voice, int noteIndex, int note, float fromPitch, const ChordEvent& event,
                     const SynthSettings& settings, int delaySamples, float velocity, float cents,
                     float pan, float noteGain, bool retrigger) noexcept;
    // Lets a voice go into its release, ending its MIDI note at the current position.
    void releaseVoice (Voice& voice) noexcept;
    int position() const noexcept { return chunkOffset + renderedTo; }
    void queueNoteOff (int note, int time) noexcept;
    bool queueNoteOn (int note, float velocity, int time) noexcept;
    Voice& takeVoice() noexcept;

    double sampleRate = 44100.0;
    std::array<Voice, numVoices> voices {};
    std::uint64_t ageCounter = 0;
    juce::Random random { 12345 };

    // The last chord built, and the glide sources for the next.
    std::array<int, 8> chordNotes {};
    int chordCount = 0;
    int lowRootIndex = -1;
    int chordRoot = 57;
    std::array<float, 8> previousNotes {};
    int previousCount = 0;
    int lastEventId = -1; // the last chord started in MONO or LEGATO

    MidiOutQueue* midiOut = nullptr;
    int chunkOffset = 0;
    int renderedTo = 0;

    float formantG[3] {};
    float formantK[3] {};
    float formantGain[3] {};
    int sliceBase = 0;

    const Kernels* kernels = &kernelsFor (simd::hostLevel());
};
} // namespace mlx
