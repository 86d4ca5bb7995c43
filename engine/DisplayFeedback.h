#pragma once

#include "core/Pattern.h"
#include "engine/ChordFeedback.h"
#include "engine/NoteMask.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace mlx
{
// The display feedback: what the audio thread publishes about what plays, for the
// window to poll. The atomics are the processor's own members, known by their names
// to the window's tests; this names them once for both sides. The audio thread writes
// through the publish functions below, the window reads through DisplayFeedback.
struct FeedbackAtomics
{
    std::atomic<int>& chordRoot;
    std::atomic<int>& chordSerial;
    std::atomic<int>& chordNoteCount;
    std::array<std::atomic<int>, 8>& chordNotes;
    // Odd while a chord is being published; readers of the whole chord retry when it
    // was odd or changed while they read.
    std::atomic<std::uint32_t>& chordSequence;
    std::array<std::atomic<int>, numLanes>& laneSteps;
    std::atomic<int>& stepSerial;
    std::atomic<bool>& sequencerPlaying;
    std::array<std::atomic<std::uint64_t>, 2>& soundingNotes;
    std::atomic<float>& outputPeak;
};

// Audio thread. The chord goes out as count, notes, root, then the serial; each lane's
// step before the step serial: a reader that sees a new serial sees what came before.
void publishChord (const FeedbackAtomics& atomics, const ChordFeedback& chord) noexcept;
void publishSteps (const FeedbackAtomics& atomics, const std::array<int, numLanes>& laneSteps) noexcept;
void publishSoundingNotes (const FeedbackAtomics& atomics, const NoteMask& notes) noexcept;
// The meter's level: the chunk's peak, or the last level fallen by 0.9 when that is higher.
void publishPeak (const FeedbackAtomics& atomics, float chunkPeak) noexcept;

// Where the sequencer stands, as published at its last step.
struct StepFeedback
{
    int serial = 0; // counts the steps that came due
    bool playing = false;
    std::array<int, numLanes> laneSteps {};
};

// The window's reader of the display feedback; any thread, never waits on the audio
// thread for longer than a chord's publication.
class DisplayFeedback
{
public:
    explicit DisplayFeedback (const FeedbackAtomics& feedbackAtomics) noexcept : atomics (feedbackAtomics) {}

    // The published chord read whole, never half of one chord and half of the next.
    ChordFeedback chord() const noexcept;
    // Changes with every chord published; read before chord(), a new value means the
    // chord read after it is at least that new.
    int chordSerial() const noexcept;
    NoteMask soundingNotes() const noexcept;
    StepFeedback steps() const noexcept;
    float outputPeak() const noexcept;

private:
    FeedbackAtomics atomics;
};
} // namespace mlx
