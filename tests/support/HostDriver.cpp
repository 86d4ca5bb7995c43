/*
 * Each render() call merges new events into the pending list, sizes the shared storage for its
 * largest block, then runs the blocks in order. For each block, runBlock() moves the due events
 * into the MIDI buffer, asks the script for a position, processes silent input in place and
 * appends the output to the result. The timeline position, block count and unplayed events stay in
 * the driver between calls.
 */
#include "support/HostDriver.h"

#include <algorithm>
#include <numeric>

namespace
{
int channelsFor (const juce::AudioProcessor& p, int requested)
{
    // One buffer carries both input and output, so the default is the larger count: 1 in and 2 out
    // give 2 channels.
    if (requested >= 0)
        return requested;
    return juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
}
} // namespace

HostDriver::HostDriver (juce::AudioProcessor& p, HostOptions options)
    : processor (p), rate (options.sampleRate), channels (channelsFor (p, options.numChannels))
{
    midi.ensureSize (16384); // the per-block buffer reuses this storage
    if (options.prepare)
    {
        // The details go first so that getSampleRate() and getBlockSize() already answer correctly
        // inside prepareToPlay().
        processor.setRateAndBufferSizeDetails (rate, options.preparedBlockSize);
        processor.prepareToPlay (rate, options.preparedBlockSize);
    }
}

HostDriver::HostDriver (juce::AudioProcessor& p, double sampleRate, int preparedBlockSize)
    : HostDriver (p, HostOptions { sampleRate, preparedBlockSize, -1, true })
{
}

HostDriver::~HostDriver()
{
    // The scripted head dies with this driver, so the processor must not keep a pointer to it; a
    // head set by someone else is left alone.
    if (processor.getPlayHead() == &scriptedHead)
        processor.setPlayHead (nullptr);
}

HostDriver::Result HostDriver::render (const std::vector<TimedMidi>& events, const std::vector<int>& blockSizes)
{
    pending.insert (pending.end(), events.begin(), events.end());
    // New events were appended, so the stable sort keeps earlier-queued ones first at an equal
    // sample.
    std::stable_sort (pending.begin(), pending.end(),
                      [] (const TimedMidi& a, const TimedMidi& b) { return a.sample < b.sample; });

    int total = 0, largest = 1;
    for (const int size : blockSizes)
    {
        total += juce::jmax (0, size);
        largest = juce::jmax (largest, size);
    }

    Result result;
    result.start = now;
    result.audio.setSize (channels, total);
    result.audio.clear();
    // Sized once for the largest block, so no block has to grow it while running.
    storage.setSize (channels, largest, false, false, true);

    int offset = 0;
    for (const int requested : blockSizes)
    {
        const int size = juce::jmax (0, requested);
        runBlock ({ blockCount++, now, size, rate }, result, offset);
        offset += size;
        now += size;
    }
    return result;
}

HostDriver::Result HostDriver::render (const std::vector<TimedMidi>& events, int numSamples, int blockSize)
{
    std::vector<int> sizes;
    // 1000 samples in blocks of 512 give 512 and 488. The block size must be positive, or the loop
    // would not end.
    for (int done = 0; done < numSamples; done += blockSize)
        sizes.push_back (juce::jmin (blockSize, numSamples - done));
    return render (events, sizes);
}

void HostDriver::runBlock (const BlockInfo& block, Result& result, int resultOffset)
{
    midi.clear();
    if (block.size > 0)
    {
        size_t due = 0;
        // For a block at 512 of size 512, an event at 1000 lands at offset 488, one at 100 is
        // clamped to 0, and one at 1024 stays pending.
        for (; due < pending.size() && pending[due].sample < block.start + block.size; ++due)
            midi.addEvent (pending[due].message, (int) juce::jmax<juce::int64> (0, pending[due].sample - block.start));
        pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) due);
    }

    const auto position = playHead ? playHead (block) : HostPosition { HostPosition::Kind::noPlayHead };
    scriptedHead.current = position;
    scriptedHead.time = block.start;
    processor.setPlayHead (position.kind == HostPosition::Kind::noPlayHead ? nullptr : &scriptedHead);

    // The view borrows the storage's channels but has exactly this block's length; clearing it
    // removes the previous block's output.
    juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), channels, block.size);
    view.clear();

    if (beforeBlock)
        beforeBlock (block, midi);
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        if (bypassed)
            processor.processBlockBypassed (view, midi);
        else
            processor.processBlock (view, midi);
    }
    if (afterBlock)
        afterBlock (block, midi);

    for (int ch = 0; ch < channels; ++ch)
        result.audio.copyFrom (ch, resultOffset, view, ch, 0, block.size);
    for (const auto meta : midi)
        result.midi.push_back ({ block.start + meta.samplePosition, meta.getMessage() });
    result.blocks.push_back (block);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostDriver::ScriptedPlayHead::getPosition() const
{
    if (current.kind != HostPosition::Kind::position)
        return {};

    PositionInfo info;
    if (current.bpm)
        info.setBpm (juce::Optional<double> (*current.bpm));
    if (current.ppq)
        info.setPpqPosition (juce::Optional<double> (*current.ppq));
    info.setIsPlaying (current.playing);
    info.setTimeInSamples (juce::Optional<int64_t> ((int64_t) time));
    return info;
}

PlayHeadScript HostDriver::noPlayHead()
{
    return [] (const BlockInfo&) { return HostPosition { HostPosition::Kind::noPlayHead }; };
}

PlayHeadScript HostDriver::noPosition()
{
    return [] (const BlockInfo&) { return HostPosition { HostPosition::Kind::noPosition }; };
}

PlayHeadScript HostDriver::fixed (HostPosition position)
{
    return [position] (const BlockInfo&) { return position; };
}

PlayHeadScript HostDriver::stopped (std::optional<double> bpm)
{
    return fixed ({ HostPosition::Kind::position, bpm, 0.0, false });
}

PlayHeadScript HostDriver::rolling (double bpm, double startPpq, juce::int64 fromSample)
{
    return [=] (const BlockInfo& block) {
        // At 120 bpm and 48 kHz, 24000 samples past fromSample add one quarter note; blocks before
        // fromSample get positions below startPpq.
        const double ppq = startPpq + (double) (block.start - fromSample) * bpm / 60.0 / block.sampleRate;
        return HostPosition { HostPosition::Kind::position, bpm, ppq, true };
    };
}
