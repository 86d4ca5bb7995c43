// Raw bytes from a host as MIDI, any status and any length, mixed with automation,
// play-head values and re-preparing, into processBlock: the output is finite and within
// [-1, 1], the MIDI out holds only well-formed messages and balances note by note, and
// afterwards the processor's own members still work (its pattern mailbox takes a new
// pattern, the sustain pedal holds a released key).
#include "FuzzSupport.h"
#include "MidiScript.h"

#include "core/ParamIndex.h"
#include "engine/MidiCheck.h"
#include "engine/PluginProcessor.h"
#include "support/ProcessorProbe.h"
#include "support/RawMidi.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
using fuzzsupport::require;

struct Reader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool done() const { return pos >= size; }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }

    template <typename T>
    T raw()
    {
        std::uint8_t bytes[sizeof (T)] {};
        for (auto& b : bytes)
            b = byte();
        T value;
        std::memcpy (&value, bytes, sizeof (T));
        return value;
    }
};

struct FuzzPlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    double bpm = 120.0, ppq = 0.0;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

// Follows the MIDI out note by note: every message well formed, no note switched on
// twice, no note switched off that is not on.
struct Ledger
{
    std::array<int, 128> open {};

    void take (const juce::MidiBuffer& out)
    {
        for (const auto meta : out)
        {
            require (mlx::isWellFormedMidi (meta.data, meta.numBytes), "MIDI out is well formed");
            const auto m = meta.getMessage();
            if (! m.isNoteOnOrOff())
                continue;
            auto& n = open[(size_t) m.getNoteNumber()];
            if (m.isNoteOn())
                require (n++ == 0, "no note-on for a note already on");
            else
                require (n-- > 0, "no note-off for a note that is off");
        }
    }

    int openCount() const
    {
        int count = 0;
        for (const int n : open)
            count += n;
        return count;
    }
};

struct Session
{
    MarlockProcessor p;
    FuzzPlayHead head;
    Ledger ledger;
    juce::AudioBuffer<float> buffer { 2, 1024 };
    juce::MidiBuffer midi;
    double rate = 48000.0;

    Session() { midi.ensureSize (8192); }

    void run (int n, bool bypassed)
    {
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = buffer.getSample (ch, i);
                require (std::isfinite (x) && std::abs (x) <= 1.0f, "output finite and within [-1, 1]");
            }
        ledger.take (midi);
        midi.clear();

        if (head.playing && std::isfinite (head.bpm) && std::isfinite (head.ppq))
            head.ppq += n * head.bpm / 60.0 / rate;
    }

    void runWellFormed (std::initializer_list<std::pair<int, juce::MidiMessage>> events, int n = 128)
    {
        for (const auto& [t, m] : events)
            midi.addEvent (m, t);
        run (n, false);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace midiscript;
    fuzzsupport::startOnce();

    Reader in { data, size };
    Session s;
    s.rate = rateFor (in.byte());
    const int prepared = preparedSizes[in.byte() % std::size (preparedSizes)];
    s.p.setRateAndBufferSizeDetails (s.rate, prepared);
    s.p.prepareToPlay (s.rate, prepared);

    // Bounds that keep one run short: at most this many blocks, samples, events and
    // preparations (2048 samples last a quarter of a second at the usual 8 kHz).
    int blocks = 0, samples = 0, events = 0, prepares = 0;
    int lastEvent = -32;
    auto& params = s.p.getParameters();
    while (! in.done() && blocks < 16 && samples < 2048)
    {
        switch (in.byte() % numOps)
        {
            case event:
            case event2:
            {
                lastEvent += in.byte();
                std::uint8_t bytes[16] {};
                const int length = in.byte() % 16;
                for (int i = 0; i < length; ++i)
                    bytes[i] = in.byte();
                if (events++ < 4096)
                    testsupport::appendRawMidi (s.midi, lastEvent, bytes, length);
                break;
            }
            case automate:
            {
                auto* param = params[in.byte() % params.size()];
                param->setValue (in.raw<float>());
                break;
            }
            case playHead:
            {
                const int kind = in.byte() % 4;
                s.head.hasPosition = kind != 1;
                s.head.playing = kind == 3;
                s.head.bpm = in.raw<double>();
                s.head.ppq = in.raw<double>();
                s.p.setPlayHead (kind == 0 ? nullptr : &s.head);
                break;
            }
            case block:
            {
                const int n = in.raw<std::uint16_t>() % 1025;
                s.run (n, (in.byte() & 1) != 0);
                lastEvent = -32;
                ++blocks;
                samples += n;
                break;
            }
            case prepare:
            {
                const double rate = rateFor (in.byte());
                const int sizeNow = preparedSizes[in.byte() % std::size (preparedSizes)];
                if (prepares++ >= maxPrepares)
                    break;
                s.rate = rate;
                s.p.setRateAndBufferSizeDetails (s.rate, sizeNow);
                s.p.prepareToPlay (s.rate, sizeNow);
                break;
            }
            default:
                break;
        }
    }
    s.run (128, false);

    // Everything released: every note the MIDI out switched on is switched off again.
    s.p.setPlayHead (nullptr);
    s.runWellFormed ({ { 0, juce::MidiMessage::controllerEvent (1, 123, 0) }, { 0, juce::MidiMessage::controllerEvent (1, 64, 0) } });
    s.run (128, false);
    require (s.ledger.openCount() == 0, "every note switched on is switched off");
    require (ProcessorProbe::heldCount (s.p) >= 0 && ProcessorProbe::heldCount (s.p) <= 16, "held keys within their list");

    // The pattern mailbox still works: a pattern set now is the one the next block plays.
    require (ProcessorProbe::patternLockIsFree (s.p), "the pattern lock is free");
    mlx::Pattern pattern;
    pattern.lanes[mlx::Lane::steps].values[5] = 1.0f;
    pattern.lanes[mlx::Lane::velocity].length = 7;
    s.p.setPattern (pattern);
    s.run (64, false);
    require (ProcessorProbe::audioPattern (s.p) == pattern, "a pattern set afterwards is taken");

    // The pedal still holds a released key, and lifting it ends the chord.
    for (int i = 0; i < mlx::numParams; ++i)
        s.p.setParam (i, mlx::specs()[(size_t) i].defaultValue);
    s.p.setParam (mlx::pStrum, 0.0f);
    s.p.setParam (mlx::pHuman, 0.0f);
    s.runWellFormed ({ { 0, juce::MidiMessage::controllerEvent (1, 64, 127) },
                       { 10, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                       { 20, juce::MidiMessage::noteOff (1, 60) } });
    require (s.ledger.openCount() > 0 && ProcessorProbe::sustainPedal (s.p), "the pedal holds the released key");
    s.runWellFormed ({ { 0, juce::MidiMessage::controllerEvent (1, 64, 0) } });
    require (s.ledger.openCount() == 0, "lifting the pedal ends the chord");
    return 0;
}
