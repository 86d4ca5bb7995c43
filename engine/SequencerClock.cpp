/*
 * Places each audio chunk in quarter notes and reports when sequencer steps fall due within it.
 * For a chunk, startChunk sets the position and, where needed, the next step; keyDown may start
 * the sequencer; stepDue turns step times into sample offsets; endChunk carries the position on.
 * stepDue does not advance by itself, so nextStep must follow each step taken. The display flag
 * changes together with the running state.
 */
#include "engine/SequencerClock.h"

#include "core/ParamIndex.h"
#include "engine/SequencerTables.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace mlx
{
namespace
{
// A key pressed up to this long after a step's time still fires that step.
constexpr double keyLeadSeconds = 0.035;
// A host position that moved by more than this from where it should be is a jump.
constexpr double jumpQuarterNotes = 0.001;
} // namespace

ClockSettings ClockSettings::from (const ParamValues& p) noexcept
{
    return { juce::roundToInt (p[pSeqRate]), p[pSeqOn] > 0.5f, juce::roundToInt (p[pSeqTrigger]), p[pSwing] };
}

void SequencerClock::reset() noexcept
{
    running = false;
    latched = false;
    wasPlaying = false;
    expectedHostPpq = -1.0;
    lastRateIndex = -1;
    playing = false;
}

double SequencerClock::stepBeats (const ClockSettings& s) const noexcept
{
    return seqRateBeats (s.rate);
}

double SequencerClock::swungTime (std::int64_t step, const ClockSettings& s) const noexcept
{
    const double beats = stepBeats (s);
    const bool odd = (step & 1) != 0;
    // Swing 100 delays odd steps by half a step: at 0.25 beats per step, step 1 moves from 0.25 to
    // 0.375.
    return (double) step * beats + (odd ? s.swing * 0.01 * 0.5 * beats : 0.0);
}

// The first step (after swing) not before `position`.
std::int64_t SequencerClock::firstStepFrom (double position, const ClockSettings& s) const noexcept
{
    const auto k = static_cast<std::int64_t> (std::ceil (position / stepBeats (s) - 1.0e-9));
    // The step before k may be a swung one still ahead: with those numbers, position 0.3 gives k =
    // 2, yet step 1 at 0.375 comes first.
    return swungTime (k - 1, s) >= position ? k - 1 : k;
}

void SequencerClock::setRunning (bool on) noexcept
{
    running = on;
    if (! on)
        latched = false;
    playing = on;
}

void SequencerClock::startChunk (bool hostPlaying, double hostPpq, double bpm, double sampleRate, int offset,
                                 const ClockSettings& s) noexcept
{
    perSample = bpm / 60.0 / sampleRate;
    const bool transportTrigger = s.trigger == 2;

    if (hostPlaying)
    {
        chunkPpq = hostPpq + offset * perSample;
        // Stays true on the first playing chunk, so a transport start finds its step afresh.
        bool resync = true;
        if (wasPlaying)
            resync = std::abs (chunkPpq - expectedHostPpq) > jumpQuarterNotes;
        else if (s.on && transportTrigger)
            setRunning (true);

        if (running)
        {
            if (resync || s.rate != lastRateIndex)
                stepIndex = firstStepFrom (chunkPpq - 1.0e-9, s);
            lastRateIndex = s.rate;
            if (! s.on)
                setRunning (false);
        }
        else
        {
            lastRateIndex = s.rate;
            if (s.on && transportTrigger)
            {
                setRunning (true);
                stepIndex = firstStepFrom (chunkPpq - 1.0e-9, s);
            }
        }
        wasPlaying = true;
    }
    else
    {
        chunkPpq = freeRunPpq;
        if (wasPlaying)
        {
            // A transport stop ends the run; the free-running clock resumes where it stood, since
            // endChunk leaves it alone during playback.
            if (running)
                setRunning (false);
        }
        else if (running)
        {
            if (s.rate != lastRateIndex)
                stepIndex = firstStepFrom (chunkPpq, s);
            if (! s.on)
                setRunning (false);
        }
        lastRateIndex = s.rate;
        wasPlaying = false;
    }
}

void SequencerClock::endChunk (bool hostPlaying, int numSamples) noexcept
{
    const double next = chunkPpq + numSamples * perSample;
    if (hostPlaying)
        expectedHostPpq = next;
    else
        freeRunPpq = next;
}

void SequencerClock::keyDown (int key, int t, bool hostPlaying, double bpm, const ClockSettings& s) noexcept
{
    seqRoot = key;
    if (! running)
    {
        setRunning (true);
        if (hostPlaying)
        {
            // Looking back 35 ms, 0.07 quarter notes at 120 BPM, can pick a step just passed;
            // stepDue then fires it late.
            stepIndex = firstStepFrom (chunkPpq + t * perSample - bpm * keyLeadSeconds / 60.0, s);
        }
        else
        {
            // Step 0 falls on the key's own sample: the free-running clock restarts there.
            chunkPpq = -t * perSample;
            stepIndex = 0;
        }
    }
    if (s.trigger == 1)
        latched = true;
}

bool SequencerClock::stepDue (int t, int& budget, const ClockSettings& s, int& sample) noexcept
{
    if (! running || ! (perSample > 0.0) || ! std::isfinite (perSample))
        return false;
    const double T = (swungTime (stepIndex, s) - chunkPpq) / perSample;
    if (! (T < t))
        return false;
    // Limiting T to -1 keeps a step long past within int range. A step at 63.5 with t = 64 rounds
    // up to 64 and waits for a later call.
    sample = static_cast<int> (std::ceil (std::max (T, -1.0) - 1.0e-6));
    if (sample >= t)
        return false;
    if (--budget < 0)
    {
        // Once the budget is spent, overdue steps are skipped so they do not pile up into later
        // chunks.
        stepIndex = firstStepFrom (chunkPpq + t * perSample, s);
        return false;
    }
    return true;
}

int SequencerClock::nextChordId() noexcept
{
    // After id 1000999 the counter returns to 0 and the next id is 1000.
    stepCounter = (stepCounter + 1) % 1000000;
    return 1000 + stepCounter;
}
} // namespace mlx
