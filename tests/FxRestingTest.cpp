#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "engine/SpaceReverb.h"
#include "engine/TapeEcho.h"
#include "support/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// The echo and the reverb skip their per-sample work while they and their input are
// exactly silent. The shortcut must not change a single sample: every render here runs
// once with it and once on the full path, and the two must match bit for bit.
namespace
{
using namespace mlx;
constexpr double rate = 48000.0;

struct Twins
{
    std::unique_ptr<MarlockProcessor> fast = std::make_unique<MarlockProcessor>();
    std::unique_ptr<MarlockProcessor> full = std::make_unique<MarlockProcessor>();

    Twins()
    {
        ProcessorProbe::useFullEffectPaths (*full);
        for (auto* p : { fast.get(), full.get() })
        {
            for (int i = 0; i < numParams; ++i)
                p->setParam (i, specs()[(size_t) i].defaultValue);
            p->setParam (pSeqOn, 0.0f);
            p->setParam (pHuman, 0.0f);
            p->setRateAndBufferSizeDetails (rate, 512);
            p->prepareToPlay (rate, 512);
        }
    }

    void set (int index, float value)
    {
        fast->setParam (index, value);
        full->setParam (index, value);
    }
};

// Blocks of uneven sizes (times scale) up to `until` (timeline samples); midiAt(start, n, midi)
// fills each block's MIDI and may move parameters. Returns the first sample where the two
// differ, or -1.
juce::int64 renderBoth (Twins& t, juce::int64& now, juce::int64 until,
                        const std::function<void (juce::int64, int, juce::MidiBuffer&)>& midiAt,
                        const std::function<void (juce::int64)>& afterBlock = {}, int scale = 1)
{
    static constexpr int sizes[] { 512, 333, 64, 512, 1000 };
    juce::AudioBuffer<float> a (2, 1000 * scale), b (2, 1000 * scale);
    for (int k = 0; now < until; ++k)
    {
        const int n = (int) std::min<juce::int64> (sizes[k % 5] * scale, until - now);
        juce::MidiBuffer midiA, midiB;
        midiAt (now, n, midiA);
        midiB = midiA;
        a.setSize (2, n, false, false, true);
        b.setSize (2, n, false, false, true);
        a.clear();
        b.clear();
        t.fast->processBlock (a, midiA);
        t.full->processBlock (b, midiB);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = a.getSample (ch, i), y = b.getSample (ch, i);
                if (std::memcmp (&x, &y, sizeof x) != 0)
                    return now + i;
            }
        now += n;
        if (afterBlock)
            afterBlock (now);
    }
    return -1;
}

void noteAt (juce::int64 when, bool on, juce::int64 start, int n, juce::MidiBuffer& midi)
{
    if (when >= start && when < start + n)
        midi.addEvent (on ? juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, 57),
                       (int) (when - start));
}
} // namespace

// Silence from preparation (both effects rest) while the settings move, a reverb mode
// change included; then notes, a mode change while ringing, and the tail. Every glide,
// modulator, drift draw and fade the notes meet must be where the full path has it.
TEST (FxResting, RestingMatchesTheFullPathThroughSettingMovesAndNewNotes)
{
    Twins t;
    t.set (pSpaceMode, 1.0f); // HALL
    t.set (pSpaceSend, 60.0f);
    t.set (pEchoSend, 60.0f);
    t.set (pEchoFeedback, 60.0f);
    t.set (pEchoToSpace, 40.0f);

    juce::int64 now = 0;
    bool bothRested = true;
    const auto silence = [] (juce::int64, int, juce::MidiBuffer&) {};
    const auto watch = [&] (juce::int64) {
        bothRested = bothRested && ProcessorProbe::echoRested (*t.fast) && ProcessorProbe::spaceRested (*t.fast);
    };
    ASSERT_EQ (renderBoth (t, now, 30000, silence, watch), -1);

    t.set (pSpaceMode, 4.0f); // SHIMMER, laid out while resting
    t.set (pSpaceVintage, 3.0f);
    t.set (pSpaceSize, 20.0f);
    t.set (pSpacePredelay, 150.0f);
    t.set (pSpaceMod, 90.0f);
    t.set (pEchoTime, 2.0f);
    t.set (pEchoHeads, 6.0f);
    t.set (pEchoWow, 100.0f);
    t.set (pEchoWidth, 0.0f);
    t.set (pEchoFeedback, 80.0f);
    ASSERT_EQ (renderBoth (t, now, 60000, silence, watch), -1);
    ASSERT_TRUE (bothRested) << "the shortcut must carry every silent chunk so far";
    EXPECT_FALSE (ProcessorProbe::spaceRested (*t.full));

    const auto notes = [] (juce::int64 s, int n, juce::MidiBuffer& m) {
        noteAt (60100, true, s, n, m);
        noteAt (84100, false, s, n, m);
    };
    ASSERT_EQ (renderBoth (t, now, 72000, notes), -1);
    EXPECT_FALSE (ProcessorProbe::spaceRested (*t.fast));
    t.set (pSpaceMode, 2.0f); // CLOUD while ringing
    t.set (pSpaceDecay, 12.0f);
    EXPECT_EQ (renderBoth (t, now, 170000, notes), -1);
}

// The reverb alone: a mode change laid out while resting, at uneven chunk sizes, then input.
TEST (FxResting, ReverbModeChangesWhileRestingMatchTheFullPath)
{
    const juce::ScopedNoDenormals noDenormals;
    for (int from = 0; from < 6; ++from)
    {
        twk::space::SpaceReverb fast, full;
        full.setAlwaysFullPath (true);
        fast.prepare (rate);
        full.prepare (rate);
        twk::space::SpaceReverb::Settings s;
        s.mode = from;
        s.vintage = from % 4;
        std::vector<float> a (700), b (700);
        juce::Random noise (5);
        for (int k = 0; k < 400; ++k)
        {
            // Silence from a fresh start, a mode change, then noise into the new mode.
            if (k == 100)
                s.mode = (from + 1 + k % 5) % 6;
            const int n = 50 + (k * 37) % 300;
            for (int i = 0; i < n; ++i)
                a[(size_t) i] = b[(size_t) i] = k >= 300 ? noise.nextFloat() - 0.5f : 0.0f;
            fast.process (a.data(), a.data() + 350, n, s);
            full.process (b.data(), b.data() + 350, n, s);
            ASSERT_EQ (std::memcmp (a.data(), b.data(), sizeof (float) * 700), 0) << "mode " << from << " chunk " << k;
            if (k == 120)
            {
                EXPECT_TRUE (fast.lastChunkRested());
            }
        }
    }
}

// Tails must reach exact zero: a state stuck near FLT_MIN / (1 - a) once kept both effects
// from ever resting again after a note. The bounds leave margin over the reverb's fall
// of 400 dB at 60 dB per 4.5 s (about 30 s) and over one tape length plus the repeats.
TEST (FxResting, EchoAndReverbComeToRestAfterANoteAsTheFullPathHasIt)
{
    Twins t;
    t.set (pSpaceMode, 1.0f); // HALL
    t.set (pSpaceDecay, 4.5f);
    t.set (pSpaceSend, 60.0f);
    t.set (pEchoSend, 60.0f);
    t.set (pEchoFeedback, 45.0f);
    t.set (pEchoToSpace, 40.0f);

    constexpr juce::int64 noteOff = 24000;
    const auto note = [] (juce::int64 s, int n, juce::MidiBuffer& m) {
        noteAt (100, true, s, n, m);
        noteAt (noteOff, false, s, n, m);
    };
    juce::int64 now = 0, echoRestedAt = -1, spaceRestedAt = -1;
    bool stayedResting = true;
    const auto watch = [&] (juce::int64 at) {
        const bool echo = ProcessorProbe::echoRested (*t.fast), space = ProcessorProbe::spaceRested (*t.fast);
        if (echo && echoRestedAt < 0)
            echoRestedAt = at;
        if (space && spaceRestedAt < 0)
            spaceRestedAt = at;
        stayedResting = stayedResting && (echoRestedAt < 0 || echo) && (spaceRestedAt < 0 || space);
    };
    ASSERT_EQ (renderBoth (t, now, noteOff + 8000, note, watch), -1);
    ASSERT_LT (echoRestedAt, 0) << "the echo must ring after the note";
    ASSERT_LT (spaceRestedAt, 0) << "the reverb must ring after the note";

    ASSERT_EQ (renderBoth (t, now, noteOff + (juce::int64) (50 * rate), note, watch, 8), -1);
    ASSERT_GT (echoRestedAt, 0) << "the echo never came to rest";
    ASSERT_GT (spaceRestedAt, 0) << "the reverb never came to rest";
    EXPECT_LT (echoRestedAt - noteOff, (juce::int64) (25 * rate));
    EXPECT_LT (spaceRestedAt - noteOff, (juce::int64) (45 * rate));
    EXPECT_TRUE (stayedResting);

    // And a new note wakes both on the same sample as the full path.
    const auto again = [at = now + 700] (juce::int64 s, int n, juce::MidiBuffer& m) { noteAt (at, true, s, n, m); };
    ASSERT_EQ (renderBoth (t, now, now + 24000, again), -1);
    EXPECT_FALSE (ProcessorProbe::echoRested (*t.fast));
    EXPECT_FALSE (ProcessorProbe::spaceRested (*t.fast));
}
