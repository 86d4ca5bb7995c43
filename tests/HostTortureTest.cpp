// What a strict plug-in validator does to an instrument, in process: every rate and
// block size, re-preparing mid-stream, automation, state and presets while playing, MIDI
// storms and a hostile play head. After each scenario the output is finite and within
// [-1, 1], nothing hangs, and the MIDI out is consistent. Seeds are fixed.
//
// "Open" notes are those the MIDI out has switched on and not yet off. A voice that is
// releasing has already sent its note-off, and a strummed voice still waiting sends its
// note-on only when it starts to sound, so at any block boundary the open notes are the
// notes of voices sounding and not releasing: what `soundingNotes` publishes.

#include <gtest/gtest.h>

#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "presets/PresetList.h"
#include "support/AllocationCounter.h"
#include "support/HostDriver.h"
#include "support/RawMidi.h"
#include "support/Seeds.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

using namespace mlx;

namespace
{
using Msg = juce::MidiMessage;

// Ends the whole run when a scenario takes longer than its bound: a hung audio
// thread cannot fail a test any other way.
class Watchdog
{
public:
    Watchdog (std::string scenario, int seconds = 120)
        : name (std::move (scenario)),
          thread ([this, seconds] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! wake.wait_for (lock, std::chrono::seconds (seconds), [this] { return done; }))
              {
                  std::fprintf (stderr, "HostTorture: '%s' still running after %d s, aborting\n", name.c_str(), seconds);
                  std::fflush (stderr);
                  std::abort();
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

// Follows the MIDI out note by note across a whole scenario.
struct MidiLedger
{
    std::array<int, 128> open {};
    int ons = 0;
    std::vector<std::string> faults;

    void take (const HostDriver::Result& r)
    {
        for (const auto& e : r.midi)
        {
            const auto& m = e.message;
            if (! m.isNoteOnOrOff())
                continue;
            auto& n = open[(size_t) m.getNoteNumber()];
            if (m.isNoteOn())
            {
                ++ons;
                if (n != 0 && faults.size() < 5)
                    faults.push_back ("note-on of an open note " + std::to_string (m.getNoteNumber()) + " at " + std::to_string (e.sample));
                ++n;
            }
            else
            {
                if (n == 0 && faults.size() < 5)
                    faults.push_back ("note-off without note-on " + std::to_string (m.getNoteNumber()) + " at " + std::to_string (e.sample));
                n = std::max (0, n - 1);
            }
        }
    }

    std::array<std::uint64_t, 2> openMask() const
    {
        std::array<std::uint64_t, 2> mask {};
        for (int n = 0; n < 128; ++n)
            if (open[(size_t) n] > 0)
                mask[(size_t) n / 64] |= std::uint64_t (1) << (n % 64);
        return mask;
    }

    int openCount() const
    {
        int count = 0;
        for (int n : open)
            count += n;
        return count;
    }
};

std::string noteList (const std::array<std::uint64_t, 2>& mask)
{
    std::string s;
    for (int n = 0; n < 128; ++n)
        if ((mask[(size_t) n / 64] >> (n % 64)) & 1)
            s += std::to_string (n) + " ";
    return s.empty() ? "none" : s;
}

std::array<std::uint64_t, 2> sounding (const MarlockProcessor& p)
{
    return { p.soundingNotes[0].load(), p.soundingNotes[1].load() };
}

// Every sample finite and within [-1, 1]; reports the first one that is not.
void expectSane (const HostDriver::Result& r, const std::string& what)
{
    for (int ch = 0; ch < r.audio.getNumChannels(); ++ch)
    {
        const float* x = r.audio.getReadPointer (ch);
        for (int i = 0; i < r.audio.getNumSamples(); ++i)
        {
            if (! std::isfinite (x[i]) || std::abs (x[i]) > 1.0f)
            {
                ADD_FAILURE() << what << ": sample " << x[i] << " on channel " << ch << " at " << r.start + i;
                return;
            }
        }
    }
}

void expectMidiConsistent (const MidiLedger& ledger, const std::string& what)
{
    EXPECT_TRUE (ledger.faults.empty()) << what << ": " << (ledger.faults.empty() ? "" : ledger.faults.front());
}

void expectSoundingIsOpen (const MarlockProcessor& p, const MidiLedger& ledger, const std::string& what)
{
    EXPECT_EQ (noteList (sounding (p)), noteList (ledger.openMask())) << what << ": soundingNotes against open notes";
}

// Every key of every channel up, the pedal released, then a tail: nothing may stay open.
void releaseEverything (HostDriver& host, MidiLedger& ledger, int blockSize, const std::string& what)
{
    std::vector<TimedMidi> ups;
    const auto t = host.position();
    for (int ch = 1; ch <= 16; ++ch)
    {
        ups.push_back ({ t, Msg::controllerEvent (ch, 64, 0) });
        for (int n = 0; n < 128; ++n)
            ups.push_back ({ t, Msg::noteOff (ch, n) });
    }
    const auto tail = host.render (ups, (int) host.sampleRate() / 4, blockSize);
    ledger.take (tail);
    expectSane (tail, what + " (release)");
}

void setSequencer (MarlockProcessor& p, bool on, int trigger = 0)
{
    p.setParam (pSeqOn, on ? 1.0f : 0.0f);
    p.setParam (pSeqTrigger, (float) trigger);
}

// A scenario's run: finite and bounded audio, a consistent MIDI ledger, and the
// notes that sound are the notes left open.
void expectRunSound (const MarlockProcessor& p, MidiLedger& ledger, const HostDriver::Result& out, const std::string& what)
{
    ledger.take (out);
    expectSane (out, what);
    expectMidiConsistent (ledger, what);
    expectSoundingIsOpen (p, ledger, what);
}

// Ends a scenario: hooks off, sequencer off, every key and pedal up; nothing stays open.
void releaseAndExpectClosed (MarlockProcessor& p, HostDriver& host, MidiLedger& ledger, int blockSize, const std::string& what)
{
    host.beforeBlock = nullptr;
    host.afterBlock = nullptr;
    setSequencer (p, false);
    releaseEverything (host, ledger, blockSize, what);
    expectMidiConsistent (ledger, what);
    EXPECT_EQ (ledger.openCount(), 0) << what;
}

const std::vector<PresetInfo>& bank()
{
    return factoryPresets();
}

// Runs a scenario's hook before each block, then counts the allocations of the
// processor's own call alone (the driver allocates nothing in between).
struct AudioAllocations
{
    std::optional<testsupport::AllocationCounter> counter;
    std::size_t total = 0;

    void attach (HostDriver& host, std::function<void (const BlockInfo&, juce::MidiBuffer&)> hook = {})
    {
        host.beforeBlock = [this, hook] (const BlockInfo& b, juce::MidiBuffer& m) {
            if (hook)
                hook (b, m);
            counter.emplace();
        };
        host.afterBlock = [this] (const BlockInfo&, const juce::MidiBuffer&) {
            total += counter->count();
            counter.reset();
        };
    }
};

// A hostile play head: tempo and position anywhere, NaN and infinities included,
// jumping every block, the transport toggling every block.
HostPosition hostilePosition (juce::Random& r, int block)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double odd[] { nan, inf, -inf, 0.0, -120.0, 1.0e-300, 1.0e300, 1.0e15, -1.0e15, 5000.0 };

    HostPosition p;
    p.playing = (block & 1) == 0;
    const int kind = r.nextInt (6);
    if (kind == 0)
        p.bpm = odd[r.nextInt (10)];
    else if (kind == 1)
        p.bpm.reset();
    else
        p.bpm = 20.0 + r.nextDouble() * 280.0;

    const int where = r.nextInt (6);
    if (where == 0)
        p.ppq = odd[r.nextInt (10)];
    else if (where == 1)
        p.ppq.reset();
    else
        p.ppq = (r.nextDouble() - 0.2) * 64.0 * where;
    return p;
}

} // namespace

// Every sample rate with every block size (and a block larger than prepared), a chord
// played and released or the sequencer running, with a 0-sample block now and then.
TEST (HostTorture, EveryRateAndBlockSize)
{
    const Watchdog watchdog ("EveryRateAndBlockSize");
    const double rates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const int sizes[] { 1, 7, 32, 64, 441, 512, 1024, 4096, -1 };

    int combo = 0;
    for (const double rate : rates)
    {
        MarlockProcessor p;
        HostDriver host (p, rate, 512);
        MidiLedger ledger;
        AudioAllocations allocations;
        allocations.attach (host);

        for (const int size : sizes)
        {
            const bool larger = size < 0;
            const int block = larger ? 3000 : size;
            p.loadPreset (bank()[(size_t) (combo * 7) % bank().size()]);
            const bool sequenced = (combo & 1) != 0;
            setSequencer (p, sequenced);
            host.playHead = sequenced ? HostDriver::rolling (128.0, 0.0, host.position()) : HostDriver::noPlayHead();
            p.prepareToPlay (rate, larger ? 512 : block);

            const int length = (int) (rate * 0.3);
            std::vector<int> blocks;
            for (int done = 0, i = 0; done < length; ++i)
            {
                const int n = i % 5 == 4 ? 0 : std::min (block, length - done);
                blocks.push_back (n);
                done += n;
            }
            const auto t = host.position();
            const auto out = host.render ({ { t + length / 10, Msg::noteOn (1, 48 + combo % 24, (juce::uint8) 100) },
                                            { t + length * 8 / 10, Msg::noteOff (1, 48 + combo % 24) } },
                                          blocks);
            const std::string what = std::to_string ((int) rate) + " Hz, blocks of " + std::to_string (block);
            ledger.take (out);
            expectSane (out, what);
            expectMidiConsistent (ledger, what);
            expectSoundingIsOpen (p, ledger, what);
            ++combo;
        }
        setSequencer (p, false);
        releaseEverything (host, ledger, 512, std::to_string ((int) rate) + " Hz");
        expectMidiConsistent (ledger, std::to_string ((int) rate) + " Hz");
        EXPECT_EQ (ledger.openCount(), 0);
        EXPECT_EQ (allocations.total, 0u) << rate << " Hz";
    }
}

// prepareToPlay again while chords sound and the sequencer runs, at another rate and size.
TEST (HostTorture, PrepareAgainMidStream)
{
    const Watchdog watchdog ("PrepareAgainMidStream");
    MarlockProcessor p;
    HostDriver host (p, 48000.0, 256);
    host.playHead = HostDriver::rolling (124.0);
    MidiLedger ledger;
    juce::Random r (spreadSeed (11));

    const std::pair<double, int> preparations[] { { 96000.0, 64 }, { 44100.0, 1024 }, { 22050.0, 7 }, { 192000.0, 4096 }, { 48000.0, 256 } };
    for (int round = 0; round < 10; ++round)
    {
        setSequencer (p, round % 3 == 1);
        const auto t = host.position();
        const int key = 40 + r.nextInt (40);
        auto out = host.render ({ { t + 100, Msg::noteOn (1, key, (juce::uint8) 90) }, { t + 3000, Msg::noteOn (1, key + 5, (juce::uint8) 90) } },
                                6000, 256);
        ledger.take (out);
        expectSane (out, "before preparing again");

        const auto& [rate, size] = preparations[(size_t) round % 5];
        p.prepareToPlay (rate, size);
        const auto after = host.position();
        out = host.render ({ { after + 10, Msg::noteOff (1, key) }, { after + 20, Msg::noteOn (1, key + 2, (juce::uint8) 70) } }, 4096, size);
        ledger.take (out);
        const std::string what = "prepared again for " + std::to_string ((int) rate) + " Hz, " + std::to_string (size);
        expectSane (out, what);
        expectMidiConsistent (ledger, what);
        expectSoundingIsOpen (p, ledger, what);
        ledger.take (host.render ({ { host.position(), Msg::noteOff (1, key + 5) }, { host.position(), Msg::noteOff (1, key + 2) } }, 256, 256));
    }
    releaseAndExpectClosed (p, host, ledger, 256, "prepare");
}

// Every parameter set to a random value every 32 samples, the way a host automates,
// while keys come and go.
TEST (HostTorture, EveryParameterAutomatedEvery32Samples)
{
    const Watchdog watchdog ("EveryParameterAutomatedEvery32Samples");
    MarlockProcessor p;
    HostDriver host (p, 48000.0, 32);
    host.playHead = HostDriver::rolling (122.0);
    MidiLedger ledger;
    AudioAllocations allocations;
    juce::Random r (spreadSeed (21));
    auto& params = p.getParameters();
    allocations.attach (host, [&] (const BlockInfo&, juce::MidiBuffer&) {
        // Now and then a host sends a value outside 0..1, or not a number at all.
        const float odd[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.5f, 1.5f };
        for (auto* param : params)
            param->setValue (r.nextInt (50) == 0 ? odd[r.nextInt (4)] : r.nextFloat());
    });

    std::vector<TimedMidi> keys;
    for (int i = 0; i < 120; ++i)
    {
        const int key = 30 + r.nextInt (60);
        const auto t = (juce::int64) r.nextInt (48000 * 3);
        keys.push_back ({ t, Msg::noteOn (1, key, (juce::uint8) (1 + r.nextInt (127))) });
        keys.push_back ({ t + r.nextInt (20000), Msg::noteOff (1, key) });
    }
    std::sort (keys.begin(), keys.end(), [] (const TimedMidi& a, const TimedMidi& b) { return a.sample < b.sample; });

    const auto out = host.render (keys, 48000 * 3, 32);
    expectRunSound (p, ledger, out, "automation");
    EXPECT_EQ (allocations.total, 0u);

    releaseAndExpectClosed (p, host, ledger, 32, "automation");
}

// The audio runs on a thread of its own while the message thread saves the state and
// restores saved ones, as a host does while playing.
TEST (HostTorture, StateSavedAndRestoredWhilePlaying)
{
    const Watchdog watchdog ("StateSavedAndRestoredWhilePlaying");
    MarlockProcessor p;

    std::vector<juce::MemoryBlock> states;
    for (size_t i = 0; i < 3; ++i)
    {
        p.loadPreset (bank()[(i * 13) % bank().size()]);
        states.emplace_back();
        p.getStateInformation (states.back());
    }

    HostDriver host (p, 44100.0, 441);
    host.playHead = HostDriver::rolling (118.0);
    MidiLedger ledger;
    AudioAllocations allocations;
    allocations.attach (host);
    juce::Random r (spreadSeed (31));
    std::vector<TimedMidi> keys;
    for (int i = 0; i < 40; ++i)
    {
        const int key = 36 + r.nextInt (48);
        const auto t = (juce::int64) r.nextInt (44100 * 2);
        keys.push_back ({ t, Msg::noteOn (1, key, (juce::uint8) 100) });
        keys.push_back ({ t + 2000 + r.nextInt (20000), Msg::noteOff (1, key) });
    }
    std::sort (keys.begin(), keys.end(), [] (const TimedMidi& a, const TimedMidi& b) { return a.sample < b.sample; });

    std::atomic<bool> done { false };
    HostDriver::Result out;
    std::thread audio ([&] {
        out = host.render (keys, 44100 * 3, 441);
        done = true;
    });

    int round = 0;
    while (! done)
    {
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        p.setStateInformation (states[(size_t) round % states.size()].getData(), (int) states[(size_t) round % states.size()].getSize());
        if (round % 4 == 3)
            p.setStateInformation (saved.getData(), (int) saved.getSize());
        ++round;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    audio.join();

    expectRunSound (p, ledger, out, "state");
    EXPECT_EQ (allocations.total, 0u);
    EXPECT_GT (round, 3);

    releaseAndExpectClosed (p, host, ledger, 441, "state");
}

// Every factory preset made current in turn while a chord (or the sequencer) holds.
TEST (HostTorture, EveryFactoryPresetWhileNotesHold)
{
    const Watchdog watchdog ("EveryFactoryPresetWhileNotesHold");
    MarlockProcessor p;
    HostDriver host (p, 48000.0, 512);
    host.playHead = HostDriver::rolling (126.0);
    MidiLedger ledger;
    AudioAllocations allocations;
    size_t next = 0;
    allocations.attach (host, [&] (const BlockInfo& b, juce::MidiBuffer&) {
        if (b.index % 6 == 0 && next < bank().size())
            p.loadPreset (bank()[next++]);
    });

    const auto out = host.render ({ { 0, Msg::noteOn (1, 55, (juce::uint8) 110) }, { 30000, Msg::noteOn (1, 62, (juce::uint8) 80) } },
                                  (int) bank().size() * 6 * 512 + 512, 512);
    EXPECT_EQ (next, bank().size());
    expectRunSound (p, ledger, out, "presets");
    EXPECT_EQ (allocations.total, 0u);

    releaseAndExpectClosed (p, host, ledger, 512, "presets");
}

// Hundreds of notes and controllers in one block on every channel, including events
// stamped outside the block, in every play mode, now and then bypassed.
TEST (HostTorture, MidiStorms)
{
    const Watchdog watchdog ("MidiStorms");
    MarlockProcessor p;
    HostDriver host (p, 48000.0, 512);
    MidiLedger ledger;
    AudioAllocations allocations;
    juce::Random r (spreadSeed (41));
    allocations.attach (host, [&] (const BlockInfo& b, juce::MidiBuffer& m) {
        if (b.index % 4 != 0)
            return;
        for (int i = 0; i < 400; ++i)
        {
            const int ch = 1 + r.nextInt (16);
            const int t = r.nextInt (b.size + 64) - 32;
            switch (r.nextInt (10))
            {
                case 0: case 1: case 2: m.addEvent (Msg::noteOn (ch, r.nextInt (128), (juce::uint8) r.nextInt (128)), t); break;
                case 3: case 4: case 5: m.addEvent (Msg::noteOff (ch, r.nextInt (128), (juce::uint8) r.nextInt (128)), t); break;
                case 6: m.addEvent (Msg::controllerEvent (ch, r.nextBool() ? 64 : 1, r.nextInt (128)), t); break;
                case 7: m.addEvent (Msg::controllerEvent (ch, r.nextInt (128), r.nextInt (128)), t); break;
                case 8: m.addEvent (Msg::pitchWheel (ch, r.nextInt (16384)), t); break;
                default: m.addEvent (Msg::channelPressureChange (ch, r.nextInt (128)), t); break;
            }
        }
    });

    for (int round = 0; round < 12; ++round)
    {
        p.loadPreset (bank()[(size_t) (round * 5) % bank().size()]);
        p.setParam (pPlayMode, (float) (round % 3));
        setSequencer (p, round % 4 == 3, round % 3);
        host.playHead = round % 2 == 0 ? HostDriver::rolling (125.0, 0.0, host.position()) : HostDriver::stopped();
        host.bypassed = round % 5 == 4;
        const auto out = host.render ({}, 512 * 12, 512);
        host.bypassed = false;
        const std::string what = "storm round " + std::to_string (round);
        ledger.take (out);
        expectSane (out, what);
        expectMidiConsistent (ledger, what);
        // A storm asks for more note-ons than a block's MIDI out holds (160): the voices
        // whose note-on was dropped sound without a note, so here the open notes need
        // only be sounding ones. After a bypass voices also sound with their notes closed.
        const auto open = ledger.openMask();
        const auto heard = sounding (p);
        EXPECT_TRUE ((open[0] & ~heard[0]) == 0 && (open[1] & ~heard[1]) == 0)
            << what << ": open " << noteList (open) << "sounding " << noteList (heard);
    }
    EXPECT_EQ (allocations.total, 0u);
    EXPECT_GT (ledger.ons, 100);

    releaseAndExpectClosed (p, host, ledger, 512, "storm");
    expectSoundingIsOpen (p, ledger, "storm");
}

// Bytes as a careless or hostile host sends them, any status, any data byte and any
// length, among well-formed keys and the pedal: nothing malformed is acted on, and the
// block that has to leave such events out allocates nothing.
TEST (HostTorture, RawBytesFromTheHost)
{
    const Watchdog watchdog ("RawBytesFromTheHost");
    MarlockProcessor p;
    HostDriver host (p, 48000.0, 512);
    MidiLedger ledger;
    AudioAllocations allocations;
    juce::Random r (spreadSeed (61));
    allocations.attach (host, [&] (const BlockInfo&, juce::MidiBuffer& m) {
        m.clear();
        int t = 0;
        for (int i = 0; i < 200; ++i)
        {
            t += r.nextInt (5);
            if (r.nextInt (3) == 0)
            {
                const int ch = 1 + r.nextInt (16);
                const auto key = 40 + r.nextInt (40);
                const auto well = r.nextBool() ? Msg::noteOn (ch, key, (juce::uint8) (1 + r.nextInt (127)))
                                               : (r.nextBool() ? Msg::noteOff (ch, key) : Msg::controllerEvent (ch, 64, r.nextInt (128)));
                testsupport::appendRawMidi (m, t, well.getRawData(), well.getRawDataSize());
                continue;
            }
            juce::uint8 bytes[6];
            const int length = r.nextInt (7);
            for (auto& byte : bytes)
                byte = (juce::uint8) r.nextInt (256);
            if (length > 0 && r.nextBool())
                bytes[0] = (juce::uint8) (0x80 | (r.nextInt (7) << 4));
            testsupport::appendRawMidi (m, t, bytes, length);
        }
    });

    for (int round = 0; round < 8; ++round)
    {
        p.loadPreset (bank()[(size_t) (round * 11) % bank().size()]);
        p.setParam (pPlayMode, (float) (round % 3));
        setSequencer (p, round % 4 == 2, round % 3);
        host.playHead = round % 2 == 0 ? HostDriver::rolling (121.0, 0.0, host.position()) : HostDriver::stopped();
        host.bypassed = round == 5;
        const auto out = host.render ({}, 512 * 8, 512);
        host.bypassed = false;
        const std::string what = "raw round " + std::to_string (round);
        ledger.take (out);
        expectSane (out, what);
        expectMidiConsistent (ledger, what);
        for (const auto& e : out.midi)
            EXPECT_TRUE (e.message.getRawDataSize() == 3 && e.message.getNoteNumber() < 128 && e.message.getChannel() == 1) << what;
    }
    EXPECT_EQ (allocations.total, 0u);
    EXPECT_GT (ledger.ons, 20);

    releaseAndExpectClosed (p, host, ledger, 512, "raw");
}

// A play head reporting NaN, infinite, absurd and jumping tempos and positions, with the
// transport toggling every block, under every sequencer trigger and rate.
TEST (HostTorture, HostilePlayHead)
{
    const Watchdog watchdog ("HostilePlayHead");
    MarlockProcessor p;
    HostDriver host (p, 48000.0, 256);
    MidiLedger ledger;
    AudioAllocations allocations;
    allocations.attach (host);
    juce::Random r (spreadSeed (51));
    host.playHead = [&r] (const BlockInfo& b) { return hostilePosition (r, b.index); };

    for (int round = 0; round < 12; ++round)
    {
        setSequencer (p, round != 11, round % 3);
        p.setParam (pSeqRate, (float) (round % 7));
        p.setParam (pSwing, (float) (round * 9));
        const auto t = host.position();
        const auto out = host.render ({ { t + 50, Msg::noteOn (1, 50 + round, (juce::uint8) 100) },
                                        { t + 9000, Msg::noteOff (1, 50 + round) } },
                                      12000, round % 2 == 0 ? 256 : 33);
        const std::string what = "play head round " + std::to_string (round);
        ledger.take (out);
        expectSane (out, what);
        expectMidiConsistent (ledger, what);
        expectSoundingIsOpen (p, ledger, what);
    }
    EXPECT_EQ (allocations.total, 0u);
    releaseEverything (host, ledger, 256, "play head");
    EXPECT_EQ (ledger.openCount(), 0);
}
