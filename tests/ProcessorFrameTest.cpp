/*
 * Exercises a MarlockProcessor through its public calls and a probe: what a host asks, parameter
 * changes with their gestures, the comparison with the loaded preset, the hand-over of patterns,
 * scratch sizing and MIDI output. Each test builds its own processor, so nothing carries over from
 * one to the next. Tests that run blocks call prepareToPlay first. setPattern changes p.pattern at
 * once, but the copy that the probe reads follows only when a block is processed.
 */
#include <gtest/gtest.h>

#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"

#include "support/AllocationCounter.h"
#include "support/ProcessorProbe.h"

namespace Lane = mlx::Lane;

namespace
{
struct GestureCounter : juce::AudioProcessorListener
{
    // -1 is no valid index, so lastIndex also shows whether a change arrived at all.
    int begins = 0, ends = 0, changes = 0, lastIndex = -1;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes;
        lastIndex = index;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
};

// The id must be known to indexOf, because its result is used as a subscript without a check.
float live (const MarlockProcessor& p, const char* id)
{
    return p.rawParams[(size_t) mlx::indexOf (id)]->load();
}

// The default of 256 matches the block size the caller gives to prepareToPlay. The MIDI buffer is
// empty and the audio is thrown away.
void runBlock (MarlockProcessor& p, int samples = 256)
{
    juce::AudioBuffer<float> buffer (2, samples);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

TEST (ProcessorFrame, ReportsWhatAHostAsks)
{
    MarlockProcessor p;
    EXPECT_EQ (p.getName(), "Marlock");
    EXPECT_EQ (p.getTailLengthSeconds(), 8.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");

    using Set = juce::AudioChannelSet;
    // A disabled input set is left out, so the layout has no input bus at all. The output set is
    // added even when disabled, which one case below relies on.
    const auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        if (! in.isDisabled())
            l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::mono())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::create5point1())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::disabled())) == false);
    // Valid indices are therefore 0 to 54, and 55 is the first one past the end.
    EXPECT_EQ (p.rawParams.size(), 55u);
    for (auto* raw : p.rawParams)
        EXPECT_NE (raw, nullptr);
}

TEST (ProcessorFrame, SetParamLegalisesInOneGesturePerCall)
{
    MarlockProcessor p;
    GestureCounter counter;
    p.addListener (&counter);

    // 99999 is beyond the range of cutoff and is held to its upper end, 18000.
    p.setParam (mlx::indexOf ("cutoff"), 99999.0f);
    EXPECT_FLOAT_EQ (live (p, "cutoff"), 18000.0f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.lastIndex, mlx::indexOf ("cutoff"));

    // NaN cannot be clamped to either end. The value becomes 1400 rather than staying at the 18000
    // set just before.
    p.setParam (mlx::indexOf ("cutoff"), std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR (live (p, "cutoff"), 1400.0f, 0.01f);
    // volume moves in steps of 0.1 and chord in whole numbers, so 3.14159 becomes 3.1 and 18.4
    // becomes 18.
    p.setParam (mlx::indexOf ("volume"), 3.14159f);
    EXPECT_NEAR (live (p, "volume"), 3.1f, 1.0e-4f);
    p.setParam (mlx::indexOf ("chord"), 18.4f);
    EXPECT_EQ (live (p, "chord"), 18.0f);
    // Four calls so far, two for cutoff and one each for volume and chord, give four complete
    // gestures.
    EXPECT_EQ (counter.begins, 4);
    EXPECT_EQ (counter.ends, 4);

    // Both indices lie just outside the valid range, so the call must return before it opens a
    // gesture.
    p.setParam (-1, 1.0f);
    p.setParam (55, 1.0f);
    EXPECT_EQ (counter.begins, 4);
    // counter is declared after p and so is destroyed first; p must not keep a pointer to it.
    p.removeListener (&counter);

    const auto values = p.currentValues();
    EXPECT_NEAR (values[(size_t) mlx::indexOf ("volume")], 3.1f, 1.0e-4f);
    EXPECT_EQ (values[0], 18.0f);
}

TEST (ProcessorFrame, SoundChangedSincePresetThresholds)
{
    MarlockProcessor p;
    // A new processor starts with a factory preset loaded, so the key is cleared to reach the
    // state without one.
    p.presetKey = {};
    p.setParam (mlx::indexOf ("drive"), 99.0f);
    EXPECT_FALSE (p.soundChangedSincePreset()) << "no preset loaded: never changed";

    // Makes the current sound the reference. Key, values and pattern are set together, since an
    // empty key would switch the comparison off.
    const auto snapshot = [&p]
    {
        p.presetKey = "factory:Test";
        p.presetValues = p.currentValues();
        p.presetPattern = p.pattern;
    };
    snapshot();
    EXPECT_FALSE (p.soundChangedSincePreset());

    struct Case
    {
        const char* id;
        float delta;
        bool changed;
    };
    const Case cases[] = {
        { "cutoff", 10.0f, false }, { "cutoff", 20.0f, true }, { "volume", 0.1f, true },
        { "drive", -1.0f, true },   { "chord", 1.0f, true },   { "seq_on", 1.0f, true },
    };
    for (const auto& c : cases)
    {
        // Each case starts from the values the last one left, so a new snapshot makes its own step
        // the only difference.
        snapshot();
        const int i = mlx::indexOf (c.id);
        // With seq_on at 1, for example, 1 + 1 is legalised back to 1, so the step taken is 1 - 1
        // = 0.
        const float from = p.presetValues[(size_t) i];
        // Step away from the range's end when the preset sits on it.
        const float to = mlx::legalValue (i, from + c.delta) == from ? from - c.delta : from + c.delta;
        p.setParam (i, to);
        EXPECT_EQ (p.soundChangedSincePreset(), c.changed) << c.id << " by " << c.delta;
    }

    // A 0.05 difference on a 0..100 knob is within the threshold.
    snapshot();
    // Shifts the reference and not the parameter, because setParam legalises its value and could
    // round so small a step away.
    p.presetValues[(size_t) mlx::indexOf ("drive")] += 0.05f;
    EXPECT_FALSE (p.soundChangedSincePreset());

    // A step value beyond the lane's length counts too.
    snapshot();
    auto edited = p.pattern;
    edited.lanes[Lane::velocity].values[31] = 5.0f;
    p.setPattern (edited);
    EXPECT_TRUE (p.soundChangedSincePreset());
    snapshot();
    // The new snapshot already holds the edited step, so only the length can differ now.
    edited.lanes[Lane::velocity].length = 3;
    p.setPattern (edited);
    EXPECT_TRUE (p.soundChangedSincePreset());
}

TEST (ProcessorFrame, OnlyTheNewestPatternReachesTheAudioThread)
{
    MarlockProcessor p;
    p.prepareToPlay (48000.0, 256);
    // Brings the audio side level with p.pattern, so that a later difference can only come from
    // setPattern.
    runBlock (p);
    EXPECT_TRUE (ProcessorProbe::audioPattern (p) == p.pattern);

    struct Listener : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    } listener;
    p.patternBroadcaster.addChangeListener (&listener);

    // The first note step holds 1, 2 or 3 to tell the patterns apart. No block runs between the
    // calls, so the third must replace the two before it.
    mlx::Pattern patterns[3];
    for (int i = 0; i < 3; ++i)
    {
        patterns[i].lanes[Lane::note].values[0] = (float) (i + 1);
        p.setPattern (patterns[i]);
    }
    EXPECT_TRUE (p.pattern == patterns[2]);
    EXPECT_FALSE (ProcessorProbe::audioPattern (p) == patterns[2]) << "handed over only at the next block";
    runBlock (p);
    EXPECT_TRUE (ProcessorProbe::audioPattern (p) == patterns[2]);

    // Change messages are asynchronous and may be merged: three calls to setPattern promise at
    // least one callback, not three.
    p.patternBroadcaster.dispatchPendingMessages();
    EXPECT_GE (listener.calls, 1);
    p.patternBroadcaster.removeChangeListener (&listener);
}

TEST (ProcessorFrame, PrepareSizesTheScratchBufferOnlyWhenNeeded)
{
    MarlockProcessor p;
    p.prepareToPlay (48000.0, 256);
    // A block of 256 gives 512 while 1024 below stays 1024, so small blocks are raised and larger
    // ones are not doubled.
    EXPECT_EQ (ProcessorProbe::chunkSize (p), 512);
    const float* before = ProcessorProbe::scratch (p).getReadPointer (0);
    EXPECT_EQ (ProcessorProbe::scratch (p).getNumChannels(), 6);

    p.prepareToPlay (44100.0, 256);
    // Only the sample rate changed. The same address shows that the storage was kept.
    EXPECT_EQ (ProcessorProbe::scratch (p).getReadPointer (0), before);

    p.prepareToPlay (48000.0, 1024);
    EXPECT_EQ (ProcessorProbe::chunkSize (p), 1024);
    EXPECT_EQ (ProcessorProbe::scratch (p).getNumSamples(), 1024);
}

// The block's MIDI output goes into storage sized in prepareToPlay: a host buffer that
// has never held more than two events still receives a whole chord, block after block,
// and note-offs from bypass, without an allocation on the audio thread.
TEST (ProcessorFrame, MidiOutputNeverAllocatesInTheBlock)
{
    MarlockProcessor p;
    // With both at 0 a chord leaves whole in the block that triggers it, which the counts per
    // block rely on.
    p.setParam (mlx::pSeqOn, 0.0f);
    p.setParam (mlx::pStrum, 0.0f);
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi; // the host's, reused for every block as hosts do
    int chordSize = 0;

    // Blocks 0 to 4 press keys 48, 53, 58, 63 and 68, each releasing the key before it one sample
    // later. Block 5 presses 73 under bypass, where no note may start and the last chord must end.
    for (int block = 0; block < 6; ++block)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 5 * block, (juce::uint8) 100), 0);
        if (block > 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + 5 * (block - 1)), 1);
        std::size_t allocations = 0;
        {
            // This scope holds just the processing call, so the events built above and the checks
            // below are not counted.
            const testsupport::AllocationCounter counter;
            if (block == 5)
                p.processBlockBypassed (audio, midi);
            else
                p.processBlock (audio, midi);
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0u) << "block " << block;
        // At most two events went in, so three or more coming out needed room the host's buffer
        // never had.
        EXPECT_GE (midi.getNumEvents(), 3) << "block " << block;

        int noteOns = 0, noteOffs = 0;
        for (const auto m : midi)
        {
            noteOns += m.getMessage().isNoteOn() ? 1 : 0;
            noteOffs += m.getMessage().isNoteOff() ? 1 : 0;
        }
        // The first block sets the chord size that later blocks must repeat, so the test assumes
        // no fixed number of notes.
        if (block == 0)
            chordSize = noteOns;
        EXPECT_EQ (noteOns, block < 5 ? chordSize : 0) << "block " << block;
        EXPECT_EQ (noteOffs, block == 0 ? 0 : chordSize) << "block " << block;
    }
}
