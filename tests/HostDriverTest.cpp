/*
 * Checks how HostDriver cuts a timeline into blocks, by running it against a processor that logs
 * each block and writes a running sample count as its audio. Timed notes go in through render, the
 * processor records what reached it, and the returned audio, MIDI and block list are compared with
 * that log. The driver keeps its position and its undelivered events between render calls, so
 * within a test the expected numbers depend on the calls before them. The last test swaps in the
 * real instrument and checks only general properties of its output.
 */
#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "support/HostDriver.h"
#include "support/StubProcessor.h"

#include <cmath>

namespace
{
using Kind = HostPosition::Kind;

// Records what each block brings and echoes its MIDI; channel 0 carries the running
// sample count, channel 1 its negative, so the concatenated audio shows every sample.
class EchoProcessor : public StubProcessor
{
public:
    // One entry per block, empty blocks included, so an index into calls matches the order of the
    // sizes given to render.
    struct Call
    {
        int numSamples = 0;
        int numChannels = 0;
        bool bypassed = false;
        bool hasPlayHead = false;
        juce::Optional<juce::AudioPlayHead::PositionInfo> position;
        std::vector<std::pair<int, int>> events; // position, note number
    };

    EchoProcessor()
        : StubProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    void prepareToPlay (double sr, int size) override
    {
        preparedRate = sr;
        preparedSize = size;
    }

    // The incoming state is recorded before the audio is overwritten. The MIDI buffer is left
    // untouched, which is what makes the notes come back in the render result.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        record (buffer, midi, false);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // A float holds whole numbers exactly up to 16777216, so the tests can compare these
            // counts with plain equality.
            buffer.setSample (0, i, (float) (written + i));
            if (buffer.getNumChannels() > 1)
                buffer.setSample (1, i, -(float) (written + i));
        }
        written += buffer.getNumSamples();
    }

    // Clearing the MIDI after recording it makes a bypassed block return no events. The running
    // count does not advance here.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        record (buffer, midi, true);
        buffer.clear();
        midi.clear();
    }

    std::vector<Call> calls;
    double preparedRate = 0.0;
    int preparedSize = 0;
    juce::int64 written = 0;

private:
    void record (const juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed)
    {
        Call call;
        call.numSamples = buffer.getNumSamples();
        call.numChannels = buffer.getNumChannels();
        call.bypassed = bypassed;
        // Having no play head and having one that reports no position both leave the position
        // empty; the separate flag tells them apart.
        if (auto* head = getPlayHead())
        {
            call.hasPlayHead = true;
            call.position = head->getPosition();
        }
        for (const auto meta : midi)
            call.events.emplace_back (meta.samplePosition, meta.getMessage().getNoteNumber());
        calls.push_back (std::move (call));
    }
};

// The sample is a place on the driver's whole timeline, not an offset in a block.
TimedMidi note (juce::int64 sample, int number)
{
    return { sample, juce::MidiMessage::noteOn (1, number, (juce::uint8) 100) };
}
} // namespace

TEST (HostDriver, SplitsBlocksAndPlacesEventsAtTheirOffsets)
{
    EchoProcessor proc;
    HostDriver host (proc, 44100.0, 256);
    EXPECT_EQ (proc.preparedRate, 44100.0);
    EXPECT_EQ (proc.preparedSize, 256);

    // Given out of order; two at sample 500 keep their order; 1200 lies beyond this call.
    const std::vector<TimedMidi> events { note (1200, 9), note (0, 1), note (99, 2), note (100, 3), note (136, 4),
                                          note (500, 5), note (500, 6), note (649, 7), note (999, 8) };
    const auto out = host.render (events, { 100, 0, 37, 512, 1, 350 });

    ASSERT_EQ (proc.calls.size(), 6u);
    // The blocks start at 0, 100, 100, 137, 649 and 650, and an event's offset is its sample minus
    // that start: 136 - 100 = 36, 500 - 137 = 363, 999 - 650 = 349. A block's end is exclusive, so
    // the note at 100 skips both the first block and the empty one and lands at offset 0 of the
    // third.
    const std::vector<std::vector<std::pair<int, int>>> expected {
        { { 0, 1 }, { 99, 2 } }, {}, { { 0, 3 }, { 36, 4 } }, { { 363, 5 }, { 363, 6 } }, { { 0, 7 } }, { { 349, 8 } }
    };
    const int sizes[] { 100, 0, 37, 512, 1, 350 };
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (proc.calls[i].numSamples, sizes[i]) << i;
        EXPECT_EQ (proc.calls[i].numChannels, 2) << i;
        EXPECT_EQ (proc.calls[i].events, expected[i]) << i;
    }

    // The echoed MIDI comes back on the absolute timeline.
    ASSERT_EQ (out.midi.size(), 8u);
    const juce::int64 times[] { 0, 99, 100, 136, 500, 500, 649, 999 };
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (out.midi[i].sample, times[i]) << i;
        EXPECT_EQ (out.midi[i].message.getNoteNumber(), (int) i + 1) << i;
    }

    ASSERT_EQ (out.audio.getNumChannels(), 2);
    ASSERT_EQ (out.audio.getNumSamples(), 1000);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (out.audio.getSample (0, i), (float) i) << i;
        ASSERT_EQ (out.audio.getSample (1, i), -(float) i) << i;
    }
    EXPECT_EQ (out.blocks[3].start, 137);
    EXPECT_EQ (host.position(), 1000);

    // The waiting event arrives in the next call; one already passed goes to offset 0.
    proc.calls.clear();
    const auto next = host.render ({ note (5, 10) }, 300, 128);
    // 300 samples in blocks of at most 128 give 128, 128 and 44. The note kept back at 1200 is 200
    // samples past the start at 1000, hence offset 72 in the second block.
    ASSERT_EQ (proc.calls.size(), 3u);
    EXPECT_EQ (proc.calls[0].events, (std::vector<std::pair<int, int>> { { 0, 10 } }));
    EXPECT_EQ (proc.calls[1].events, (std::vector<std::pair<int, int>> { { 72, 9 } }));
    EXPECT_EQ (proc.calls[2].numSamples, 44);
    EXPECT_EQ (next.start, 1000);
    // Clearing calls does not reset the processor's running count, so the audio carries on from
    // 1000.
    EXPECT_EQ (next.audio.getSample (0, 0), 1000.0f);
    ASSERT_EQ (next.midi.size(), 2u);
    EXPECT_EQ (next.midi[1].sample, 1200);
}

TEST (HostDriver, PlayHeadScriptsReachTheProcessor)
{
    EchoProcessor proc;
    HostDriver host (proc);
    ASSERT_EQ (host.sampleRate(), 48000.0);

    host.render ({}, { 64 }); // default: no play head at all
    EXPECT_FALSE (proc.calls.back().hasPlayHead);

    // The 64 matches the samples already rendered, so the first rolling block begins exactly at
    // quarter note 4.0.
    host.playHead = HostDriver::rolling (120.0, 4.0, 64);
    host.render ({}, { 480, 480 });
    for (int i : { 1, 2 })
    {
        const auto& pos = proc.calls[(size_t) i].position;
        ASSERT_TRUE (pos.hasValue());
        EXPECT_EQ (*pos->getBpm(), 120.0);
        EXPECT_TRUE (pos->getIsPlaying());
        // At 120 beats a minute there are 2 quarter notes a second, so the second block of 480
        // samples starts at 4.0 + 480 * 2 / 48000 = 4.02.
        EXPECT_DOUBLE_EQ (*pos->getPpqPosition(), 4.0 + (i - 1) * 480 * 2.0 / 48000.0);
    }
    EXPECT_EQ (*proc.calls[2].position->getTimeInSamples(), 544);

    host.playHead = HostDriver::noPosition();
    host.render ({}, { 16 });
    EXPECT_TRUE (proc.calls.back().hasPlayHead);
    EXPECT_FALSE (proc.calls.back().position.hasValue());

    host.playHead = HostDriver::stopped (std::nullopt); // a host without tempo
    host.render ({}, { 16 });
    EXPECT_FALSE (proc.calls.back().position->getBpm().hasValue());
    EXPECT_FALSE (proc.calls.back().position->getIsPlaying());

    // Hostile values pass unchanged; the script sees each block.
    std::vector<BlockInfo> seen;
    // The script keeps a reference to the local list, so it must be replaced before that list goes
    // out of scope.
    host.playHead = [&seen] (const BlockInfo& b) {
        seen.push_back (b);
        return HostPosition { Kind::position, std::nan (""), b.index % 2 == 0 ? INFINITY : 1e300, true };
    };
    host.render ({}, { 10, 20 });
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[1].start, seen[0].start + 10);
    EXPECT_EQ (seen[1].size, 20);
    // This refers into calls, which may reallocate when the next render adds an entry, so it is
    // read before then.
    const auto& hostile = proc.calls.back().position;
    // NaN is unequal even to itself, so an equality check could not pass.
    EXPECT_TRUE (std::isnan (*hostile->getBpm()));
    const double ppqs[] { *proc.calls[proc.calls.size() - 2].position->getPpqPosition(), *hostile->getPpqPosition() };
    for (size_t k = 0; k < 2; ++k)
        EXPECT_EQ (ppqs[k], seen[k].index % 2 == 0 ? INFINITY : 1e300);

    host.playHead = HostDriver::fixed ({ Kind::position, 90.0, std::nullopt, true }); // plays, no ppq
    host.render ({}, { 8 });
    EXPECT_TRUE (proc.calls.back().position->getIsPlaying());
    EXPECT_FALSE (proc.calls.back().position->getPpqPosition().hasValue());
}

TEST (HostDriver, BypassHooksChannelsAndUnpreparedProcessor)
{
    EchoProcessor proc;
    // Three channels are asked for although the processor declares a stereo output; the buffer is
    // expected to follow the driver's options.
    HostDriver host (proc, { 48000.0, 512, 3, false });
    EXPECT_EQ (proc.preparedSize, 0); // prepareToPlay never called

    // The hook may stamp events anywhere; the processor receives them as they are.
    host.beforeBlock = [] (const BlockInfo& b, juce::MidiBuffer& midi) {
        // Limited to the first block, so the bypassed block later sees only its own note.
        if (b.index == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 1), 5000);
    };
    std::vector<int> afterSizes;
    host.afterBlock = [&afterSizes] (const BlockInfo& b, const juce::MidiBuffer&) { afterSizes.push_back (b.size); };

    auto out = host.render ({ note (10, 50) }, { 100 });
    ASSERT_EQ (proc.calls.size(), 1u);
    EXPECT_EQ (proc.calls[0].numChannels, 3);
    EXPECT_EQ (proc.calls[0].events, (std::vector<std::pair<int, int>> { { 10, 50 }, { 5000, 40 } }));
    EXPECT_EQ (out.audio.getNumChannels(), 3);
    EXPECT_EQ (out.midi.back().sample, 5000); // out-of-block stamps are reported, not hidden

    host.bypassed = true;
    out = host.render ({ note (150, 51) }, { 100 });
    EXPECT_TRUE (proc.calls.back().bypassed);
    // The second block starts at 100, so the note at 150 has offset 50.
    EXPECT_EQ (proc.calls.back().events, (std::vector<std::pair<int, int>> { { 50, 51 } }));
    EXPECT_TRUE (out.midi.empty());
    // The hook after each block runs for the bypassed one too.
    EXPECT_EQ (afterSizes, (std::vector<int> { 100, 100 }));
}

TEST (HostDriver, DrivesTheInstrument)
{
    MarlockProcessor proc;
    HostDriver host (proc);
    host.playHead = HostDriver::rolling (128.0);

    // The third block starts at 2048 + 17 = 2065, so the note starts in the first block and is
    // released at offset 935 of the third.
    const auto out = host.render ({ { 1500, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                    { 3000, juce::MidiMessage::noteOff (1, 60) } },
                                  { 2048, 17, 1983 });
    ASSERT_EQ (out.audio.getNumChannels(), proc.getTotalNumOutputChannels());
    ASSERT_EQ (out.audio.getNumSamples(), 4048);
    for (int ch = 0; ch < out.audio.getNumChannels(); ++ch)
        for (int i = 0; i < out.audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.audio.getSample (ch, i)));
    for (const auto& e : out.midi)
        EXPECT_TRUE (e.sample >= 0 && e.sample < 4048) << e.sample;
    EXPECT_EQ (out.blocks.size(), 3u);
    EXPECT_EQ (host.position(), 4048);
}
