#pragma once

#include "core/Pattern.h"
#include "core/ParamValues.h"
#include "engine/ChordEvent.h"
#include "engine/ChordShape.h"
#include "engine/DisplayFeedback.h"
#include "engine/HeldKeys.h"
#include "engine/OutputStage.h"
#include "engine/SequencerClock.h"
#include "engine/SynthSettings.h"

#include <juce_core/juce_core.h>

namespace mlx
{
class Instrument;
struct MidiOutQueue;

// The host's transport for one block: playing, its position in quarter notes and the
// tempo (20..999 bpm).
struct Transport
{
    bool playing = false;
    double ppq = 0.0;
    double bpm = 120.0;
};

// The "move" modulation: a sine of the musical position, sampled once per render slice.
struct MoveSettings
{
    float depth = 0.0f;       // semitones of cutoff, 0..30
    double cycleBeats = 8.0;  // quarter notes per cycle

    static MoveSettings from (const ParamValues& snapshot) noexcept;
    // The modulation at a position in quarter notes.
    float at (double position) const noexcept;
};

// What the player does with the instrument: the held keys and the pedal, the chord
// key, the wheels, the sequencer clock and its pattern (lanes become chord events, each
// step drawing on the chance generator), MONO and LEGATO handing the chord back to a key
// still held, and the "move" modulation while the synth renders. It starts chords on the
// instrument and publishes them, and each step, through the display feedback.
//
// Audio thread only, except prepare (prepareToPlay, while no block runs). Within a
// chunk, times are samples from the chunk's start; an event at sample t is handled
// after advance (t), so the synth has rendered up to it.
class Performance
{
public:
    // instrument: what plays; midiOut: where the wheels are echoed; feedback: the display
    // atomics. All outlive the performance.
    Performance (Instrument& instrument, MidiOutQueue& midiOut, const FeedbackAtomics& feedback) noexcept;

    // prepareToPlay: the sample rate; the clock stopped and not latched, no key held,
    // the pedal up, no chord key. The step counter, the wheels and the chance generator
    // keep their state.
    void prepare (double sampleRate) noexcept;

    // The pattern the sequencer plays from now on.
    void setPattern (const Pattern& p) noexcept { pattern = p; }
    const Pattern& currentPattern() const noexcept { return pattern; }

    // A block starts: the settings of its parameter snapshot and its transport.
    void beginBlock (const ParamValues& snapshot, const Transport& transport) noexcept;
    // A bypassed block: only releases follow, and they start no chord (one started now
    // could send no note-on, yet would sound once bypass ends). Until the next beginBlock.
    void beginBypassedBlock() noexcept { bypassed = true; }

    // A chunk starts at sample offset of the block (after the instrument's beginChunk):
    // the clock takes its place in musical time.
    void beginChunk (int offset) noexcept;
    // Fires every step due before sample t, rendering up to each, then renders up to t.
    void advance (int t) noexcept;
    // Where the chunk sits in musical time (the pump follows it).
    fx::ChunkTime chunkTime() const noexcept { return { clock.position(), clock.beatsPerSample() }; }
    // The chunk of numSamples is done.
    void endChunk (int numSamples) noexcept;

    // A key goes down (velocity 1..127): it plays its chord, or with the sequencer on it
    // becomes the root and starts the sequencer.
    void noteOn (int key, int velocity, int t) noexcept;
    // A key comes up: its chord ends, is held by the pedal, or in MONO and LEGATO passes
    // to the newest key still held; with the sequencer on it may stop the sequencer.
    void noteOff (int key) noexcept;
    // Pedal (64), mod wheel (1, echoed at t), all notes off and all sound off (123, 120).
    void controller (int number, int value, int t) noexcept;
    // The bend wheel, 0..16383 (echoed at t).
    void pitchWheel (int value, int t) noexcept;

    bool sequencerRunning() const noexcept { return clock.isRunning(); }
    int heldCount() const noexcept { return heldKeys.count(); }
    bool pedalDown() const noexcept { return heldKeys.pedalDown(); }

private:
    void playKey (int key, float velocity) noexcept;
    void startChord (const ChordEvent& event) noexcept;
    void releaseKey (int key) noexcept;
    void fireStep() noexcept;
    void renderUntil (int t) noexcept;

    Instrument& instrument;
    MidiOutQueue& midiOut;
    FeedbackAtomics feedback;

    SequencerClock clock;
    HeldKeys heldKeys;
    Pattern pattern = defaultPattern();

    // The block's settings.
    SynthSettings sound;
    ChordShape shape;
    ClockSettings clockSettings;
    MoveSettings move;
    int rootNote = 57;
    Transport transport;
    bool bypassed = false;

    double sampleRate = 44100.0;
    int chunkOffset = 0;
    int renderPos = 0;

    int chordKey = -1; // the key of the last chord played directly
    float modWheel = 0.0f;
    float pitchBend = 0.0f;
    juce::Random chanceRandom { 99 };
};
} // namespace mlx
