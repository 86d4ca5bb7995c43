#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

// HostDriver plays the host for one juce::AudioProcessor in tests: it prepares it,
// feeds it a timed MIDI list over any sequence of block sizes while a scripted play head
// reports tempo, position and transport, and collects the audio and the MIDI out.
//
// Time is one timeline of absolute samples that starts at 0 when the driver is made and
// goes on across render() calls.
//
//   MarlockProcessor proc;
//   HostDriver host (proc);                              // 48 kHz, prepared for 512, stereo
//   host.playHead = HostDriver::rolling (120.0);         // host transport playing from ppq 0
//   auto out = host.render ({ { 1500, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
//                             { 9000, juce::MidiMessage::noteOff (1, 60) } },
//                           { 2048, 2048, 2048, 2048, 2048 });
//   out.audio   all channels, this call's blocks concatenated (out.audio.getSample (0, 1500))
//   out.midi    MIDI out, each event at block start + its position in the block
//
// Events:
// - An event at sample t goes into the block with start <= t < start + size, at offset
//   t - start; events at one sample keep their order. Blocks of 0 samples get none.
// - Events before the current position (already passed) go to offset 0 of the next block
//   that has samples; events beyond the end of a render() call wait for the next call.
// - beforeBlock may add anything to the block's buffer, including events stamped outside
//   the block, and may change parameters or the pattern between blocks.
//
// Play head (asked once per block, before processBlock):
// - playHead is a script from the block to a HostPosition. Ready-made: noPlayHead()
//   (the processor gets a null play head; the default), noPosition() (getPosition() returns
//   nothing), stopped (bpm), rolling (bpm, startPpq, fromSample) and fixed (position) for
//   anything else, NaN and infinite values included.
// - HostPosition::bpm or ppq left empty means the position carries no tempo or no
//   quarter-note position.
//
// Real-time checks: beforeBlock runs after the block's MIDI is filled and afterBlock right
// after processBlock, before the driver reads the output; between the two the driver itself
// allocates nothing, so an allocation counter can be started and stopped there.
struct TimedMidi
{
    juce::int64 sample = 0;
    juce::MidiMessage message;
};

struct HostPosition
{
    enum class Kind
    {
        noPlayHead,
        noPosition,
        position
    };

    Kind kind = Kind::position;
    std::optional<double> bpm = 120.0;
    std::optional<double> ppq = 0.0;
    bool playing = false;
};

struct BlockInfo
{
    int index = 0;          // counts every block the driver has run
    juce::int64 start = 0;  // timeline sample of the block's first sample
    int size = 0;
    double sampleRate = 0.0;
};

using PlayHeadScript = std::function<HostPosition (const BlockInfo&)>;

struct HostOptions
{
    double sampleRate = 48000.0;
    int preparedBlockSize = 512;
    int numChannels = -1; // -1: the processor's output channel count
    bool prepare = true;  // false leaves prepareToPlay uncalled
};

class HostDriver
{
public:
    struct Result
    {
        juce::int64 start = 0;          // timeline sample of audio's first sample
        juce::AudioBuffer<float> audio; // numChannels x the samples of this call
        std::vector<TimedMidi> midi;    // MIDI out, absolute timeline samples, in output order
        std::vector<BlockInfo> blocks;  // the blocks run, in order
    };

    explicit HostDriver (juce::AudioProcessor& processor, HostOptions options = {});
    HostDriver (juce::AudioProcessor& processor, double sampleRate, int preparedBlockSize);
    ~HostDriver();

    // Queues events (absolute samples) for later blocks, then runs one block per size.
    Result render (const std::vector<TimedMidi>& events, const std::vector<int>& blockSizes);
    // numSamples in blocks of blockSize (the last one shorter).
    Result render (const std::vector<TimedMidi>& events, int numSamples, int blockSize);

    // The timeline sample the next block starts at.
    juce::int64 position() const { return now; }
    int numChannels() const { return channels; }
    double sampleRate() const { return rate; }

    PlayHeadScript playHead = noPlayHead();
    bool bypassed = false; // true: processBlockBypassed instead of processBlock
    std::function<void (const BlockInfo&, juce::MidiBuffer&)> beforeBlock;
    std::function<void (const BlockInfo&, const juce::MidiBuffer&)> afterBlock;

    static PlayHeadScript noPlayHead();
    static PlayHeadScript noPosition();
    static PlayHeadScript fixed (HostPosition position);
    static PlayHeadScript stopped (std::optional<double> bpm = 120.0);
    // Playing at bpm; the position is startPpq at timeline sample fromSample and follows
    // the samples from there.
    static PlayHeadScript rolling (double bpm, double startPpq = 0.0, juce::int64 fromSample = 0);

private:
    class ScriptedPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;

        HostPosition current;
        juce::int64 time = 0;
    };

    void runBlock (const BlockInfo& block, Result& result, int resultOffset);

    juce::AudioProcessor& processor;
    double rate;
    int channels;
    juce::int64 now = 0;
    int blockCount = 0;
    std::vector<TimedMidi> pending; // sorted by sample, stable
    juce::AudioBuffer<float> storage;
    juce::MidiBuffer midi;
    ScriptedPlayHead scriptedHead;
};
