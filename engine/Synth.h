#pragma once

#include "engine/ChordEvent.h"
#include "engine/ChordFeedback.h"
#include "engine/ChordShape.h"
#include "engine/Kernels.h"
#include "engine/MidiOutQueue.h"
#include "engine/NoteMask.h"
#include "engine/SynthSettings.h"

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
    static constexpr int maxSlice = 64;

    struct Voice
    {
        bool active = false;
        bool releasing = false;
        int eventId = -1;
        int noteIndex = 0;
        int startDelay = 0;
        int gate = -1;
        std::uint64_t age = 0;
        float pitch = 60.0f;
        float targetPitch = 60.0f;
        float velocity = 1.0f;
        float humanCents = 0.0f;
        bool isLowRoot = false;
        float lowRootOffset = 0.0f;
        float panLeft = 1.0f, panRight = 1.0f;
        float cutoffOffset = 0.0f, echoSend = 1.0f, spaceSend = 1.0f;
        float gain = 0.0f;
        float phase1 = 0.0f, phase2 = 0.0f;
        float subPhase1 = 0.0f, subPhase2 = 0.0f;
        float modPhase1 = 0.0f, modPhase2 = 0.0f;
        float lfoPhase = 0.0f, lfoRate = 0.5f;
        int stage = 0;
        float level = 0.0f;
        float filterEnv = 0.0f;
        float filterAttack = 0.0f;
        float fmEnv = 0.0f, tineEnv = 0.0f, percEnv = 0.0f, clickEnv = 0.0f;
        float drift1 = 0.0f, drift2 = 0.0f;
        float driftCutoff = 0.0f;
        float driftTarget1 = 0.0f, driftTarget2 = 0.0f, driftTargetCutoff = 0.0f;
        int driftCountdown = 0;
        std::uint32_t noiseState = 1;

        // Filter state per channel; the packs make the coefficients per control block.
        float ladderState[2][4] {};
        float acidHpState[2] {};
        float acidHpCoef = 0.0f;
        float vintageState[2][2][2] {};
        float svfState[2][2][2] {};

        float fatLow[2] {};
        float formantState[3][2] {};

        int reportedNote = -1; // note whose note-on went out
        int pendingNote = -1;  // note-on due when the voice starts sounding
        float pendingVelocity = 0.0f;

        void clearFilterStates() noexcept;
    };

    enum Stage { attackStage = 0, decayStage = 1, releaseStage = 2 };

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
