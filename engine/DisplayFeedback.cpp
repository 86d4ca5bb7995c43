/*
 * Hands chords, steps, sounding notes and level from the audio thread to readers without a lock. A
 * chord spans several atomics, so a sequence number guards it: publishChord makes it odd, writes,
 * then makes it even again, and chord() retries until it finds the same even number on both sides
 * of its copy. The other values are plain atomics without that guard.
 */
#include "engine/DisplayFeedback.h"

#include <algorithm>

namespace mlx
{
void publishChord (const FeedbackAtomics& a, const ChordFeedback& chord) noexcept
{
    const auto sequence = a.chordSequence.load (std::memory_order_relaxed);
    a.chordSequence.store (sequence + 1, std::memory_order_relaxed);
    // Keeps the odd number ahead of the data stores: a reader that picks up any new note and then
    // passes its acquire fence also finds the sequence changed, and so retries.
    std::atomic_thread_fence (std::memory_order_release);
    a.chordNoteCount = chord.count;
    for (size_t i = 0; i < chord.notes.size(); ++i)
        a.chordNotes[i] = chord.notes[i];
    a.chordRoot = chord.root;
    a.chordSequence.store (sequence + 2, std::memory_order_release);
    ++a.chordSerial;
}

void publishSteps (const FeedbackAtomics& a, const std::array<int, numLanes>& laneSteps) noexcept
{
    for (size_t l = 0; l < laneSteps.size(); ++l)
        a.laneSteps[l] = laneSteps[l];
    ++a.stepSerial;
}

void publishSoundingNotes (const FeedbackAtomics& a, const NoteMask& notes) noexcept
{
    a.soundingNotes[0] = notes[0];
    a.soundingNotes[1] = notes[1];
}

void publishPeak (const FeedbackAtomics& a, float chunkPeak) noexcept
{
    // With a last level of 0.5 and a chunk peak of 0.2 the result is 0.45.
    a.outputPeak = std::max (0.9f * a.outputPeak.load(), chunkPeak);
}

ChordFeedback DisplayFeedback::chord() const noexcept
{
    ChordFeedback chord;
    for (;;)
    {
        const auto before = atomics.chordSequence.load (std::memory_order_acquire);
        if ((before & 1) != 0)
            continue; // a publication is under way; it takes a few stores
        chord.count = atomics.chordNoteCount.load (std::memory_order_relaxed);
        for (size_t i = 0; i < chord.notes.size(); ++i)
            chord.notes[i] = atomics.chordNotes[i].load (std::memory_order_relaxed);
        chord.root = atomics.chordRoot.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        if (atomics.chordSequence.load (std::memory_order_relaxed) == before)
            return chord;
    }
}

int DisplayFeedback::chordSerial() const noexcept
{
    return atomics.chordSerial.load (std::memory_order_acquire);
}

NoteMask DisplayFeedback::soundingNotes() const noexcept
{
    return { atomics.soundingNotes[0].load (std::memory_order_relaxed),
             atomics.soundingNotes[1].load (std::memory_order_relaxed) };
}

StepFeedback DisplayFeedback::steps() const noexcept
{
    StepFeedback steps;
    // Read first, since publishSteps raises it last: the lane steps that follow are at least as
    // new as this serial.
    steps.serial = atomics.stepSerial.load();
    steps.playing = atomics.sequencerPlaying.load();
    for (size_t l = 0; l < steps.laneSteps.size(); ++l)
        steps.laneSteps[l] = atomics.laneSteps[l].load();
    return steps;
}

float DisplayFeedback::outputPeak() const noexcept
{
    return atomics.outputPeak.load (std::memory_order_relaxed);
}
} // namespace mlx
