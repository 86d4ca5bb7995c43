#pragma once

#include "core/ParamValues.h"

#include <atomic>
#include <cstdint>

namespace mlx
{
// The sequencer's settings of a block, from the parameter snapshot.
struct ClockSettings
{
    int rate = 2;       // "seq_rate", rounded (not clamped)
    bool on = false;    // "seq_on"
    int trigger = 0;    // "seq_trigger": 0 KEYS, 1 LATCH, 2 TRANSPORT
    float swing = 0.0f; // "swing" 0..100

    static ClockSettings from (const ParamValues& snapshot) noexcept;
};

// Musical time for the sequencer and the tempo-locked effects: the host's position
// while it plays, otherwise a free-running clock that a key restarts; which step of the
// (swung) step grid comes next, and when the sequencer runs. Audio thread only; it
// stores its running state into the display flag it is given.
class SequencerClock
{
public:
    explicit SequencerClock (std::atomic<bool>& playingFlag) noexcept : playing (playingFlag) {}

    // prepareToPlay: stopped and not latched, no expected host position, no rate seen.
    void reset() noexcept;

    // A chunk starts at sample offset of a block whose transport is given: where it sits
    // in musical time, and what a transport start, stop or jump or a new rate does.
    void startChunk (bool hostPlaying, double hostPpq, double bpm, double sampleRate, int offset,
                     const ClockSettings& settings) noexcept;
    // The chunk of numSamples is done: where the next one starts.
    void endChunk (bool hostPlaying, int numSamples) noexcept;

    // A key goes down at sample t of the chunk while the sequencer is on: it becomes the
    // root and starts the sequencer if it was stopped.
    void keyDown (int key, int t, bool hostPlaying, double bpm, const ClockSettings& settings) noexcept;
    void setRunning (bool running) noexcept;

    // Whether a step is due before sample t of the chunk, and at which sample (below 0
    // for a step whose time has passed: it fires at once). A chunk fires no more steps
    // than budget (counted down), so a hostile clock cannot keep the audio thread here.
    bool stepDue (int t, int& budget, const ClockSettings& settings, int& sample) noexcept;
    // The step that came due, then the next one.
    std::int64_t step() const noexcept { return stepIndex; }
    void nextStep() noexcept { ++stepIndex; }
    // The id of a new sequencer chord: 1001 upwards, wrapping after 1000 + 999999.
    int nextChordId() noexcept;

    double stepBeats (const ClockSettings& settings) const noexcept;
    double position() const noexcept { return chunkPpq; }
    double beatsPerSample() const noexcept { return perSample; }
    bool isRunning() const noexcept { return running; }
    bool isLatched() const noexcept { return latched; }
    int root() const noexcept { return seqRoot; }

private:
    double swungTime (std::int64_t step, const ClockSettings& settings) const noexcept;
    std::int64_t firstStepFrom (double position, const ClockSettings& settings) const noexcept;

    std::atomic<bool>& playing;
    double perSample = 0.0; // quarter notes per sample
    double chunkPpq = 0.0;
    double freeRunPpq = 0.0;
    double expectedHostPpq = -1.0;
    bool wasPlaying = false;
    bool running = false;
    bool latched = false;
    std::int64_t stepIndex = 0;
    int lastRateIndex = -1;
    int stepCounter = 0;
    int seqRoot = 57;
};
} // namespace mlx
