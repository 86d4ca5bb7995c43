/*
 * Renders whole chords through a SynthRig and checks timing, memory use and numeric health rather
 * than exact samples. The tests set up the rig, call play, render in steps, and then read the six
 * output channels, the MIDI queue or the voice pool. Where a voice must be watched over time, a
 * reference into the pool is kept across renders. The last two tests sweep settings in nested
 * loops, and their failure messages name the combination at fault.
 */
#include "support/AllocationCounter.h"
#include "support/SynthRig.h"

#include <gtest/gtest.h>

#include <cmath>

using testsupport::chordIndex;
using testsupport::SynthRig;

namespace
{
int* volatile allocationSink = nullptr; // keeps the probe allocation from being optimised away
}

TEST (SynthRender, DelayedVoiceSendsItsNoteOnWhereItStartsSounding)
{
    SynthRig rig;
    rig.shape.type = chordIndex ("Major");
    rig.play (60);
    // The delay is written after play and before any rendering, while no voice has sounded yet. At
    // 100 samples it outlasts the first render of 64, which must therefore be silent and queue no
    // note-on.
    for (int i = 0; i < mlx::Synth::numVoices; ++i)
        if (auto& v = mlx::SynthProbe::voice (rig.synth, i); v.active)
            v.startDelay = 100;
    rig.render (64);
    EXPECT_EQ (rig.queue.count, 0);
    for (float s : rig.out[0])
        EXPECT_EQ (s, 0.0f);

    // The buffers are widened by hand and no new chunk begins, so rendering goes on from sample 64
    // and event times still count from the first render: 64 + 36 = 100. Refilling with zeros also
    // drops the old samples.
    rig.out[0].assign (128, 0.0f);
    for (size_t c = 1; c < 6; ++c)
        rig.out[c].assign (128, 0.0f);
    rig.renderUntil (128);
    ASSERT_EQ (rig.queue.count, 3);
    EXPECT_EQ (rig.queue.events[0].time, 100); // sample 36 of the second slice
    for (int i = 64; i < 100; ++i)
        EXPECT_EQ (rig.out[0][(size_t) i], 0.0f);
    EXPECT_NE (rig.out[0][101], 0.0f);
}

TEST (SynthRender, ReleaseAndGlideFollowTheirTimes)
{
    SynthRig rig (48000.0);
    rig.settings.attackMs = 0.0f;
    rig.settings.sustain = 1.0f;
    rig.settings.releaseMs = 100.0f;
    rig.play (60);
    rig.render (256);
    const auto& v = rig.synth.voicePool()[0];
    ASSERT_EQ (v.level, 1.0f);

    rig.synth.releaseAll();
    int toOnePercent = -1, toSilence = -1;
    // Steps of 16 samples find each moment to within one step, which the tolerances below allow
    // for. The limit of 20000 ends the loop if the voice never stops; toSilence then stays -1 and
    // the check fails.
    for (int pos = 0; pos < 20000 && toSilence < 0; pos += 16)
    {
        rig.render (16);
        if (toOnePercent < 0 && v.level < 0.01f)
            toOnePercent = pos + 16;
        if (! v.active)
            toSilence = pos + 16;
    }
    // The release time is the time to fall to one percent: 100 ms at 48 kHz is 4800 samples. The
    // voice is expected to go inactive after about twice that.
    EXPECT_NEAR (toOnePercent, 4800, 32);
    EXPECT_NEAR (toSilence, 9600, 64);

    SynthRig glide (48000.0);
    glide.settings.glideMs = 1000.0f;
    glide.settings.playMode = mlx::SynthSettings::mono;
    glide.play (48);
    glide.render (64);
    glide.play (60);
    glide.render (48000);
    const auto& g = glide.synth.voicePool()[0];
    // The glide approaches its target gradually: after the full 1000 ms it has covered about 95 %
    // of the 12 semitones, so the pitch is near 48 + 11.4 = 59.4.
    const float covered = (g.pitch - 48.0f) / 12.0f;
    EXPECT_NEAR (covered, 0.95f, 0.01f);
}

TEST (SynthRender, AllocatesNothingForAnySourceAndCharacter)
{
    {
        testsupport::AllocationCounter counter;
        allocationSink = new int (3);
        delete allocationSink;
        ASSERT_EQ (counter.count(), 1u); // the counter itself works
    }

    SynthRig rig;
    rig.shape.type = chordIndex ("Minor 9");
    rig.shape.lowRoot = 1;
    rig.shape.human = 0.5f;
    rig.settings.noise = 0.5f;
    rig.settings.fat = true;
    // The rig's chunk is set up before any counter exists, so whatever this call allocates is not
    // charged to the play and render calls measured below.
    rig.beginChunk (512);

    for (int source = 0; source < 6; ++source)
        for (int character = 0; character < 4; ++character)
        {
            rig.settings.source = source;
            rig.settings.character = character;
            // Over its four characters each source meets all four filter types without a third
            // loop; source 5 gets types 1, 2, 3 and 0.
            rig.settings.filterType = (source + character) % 4;
            rig.synth.beginChunk (0);
            rig.queue.clear();

            testsupport::AllocationCounter counter;
            rig.play (50 + source);
            rig.renderUntil (256);
            rig.synth.releaseAll();
            rig.renderUntil (512);
            EXPECT_EQ (counter.count(), 0u) << "source " << source << " character " << character;
        }
}

TEST (SynthRender, NoNanInfinityOrDenormalLeavesAVoice)
{
    const double rates[] { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    for (double rate : rates)
        for (int type = 0; type < 4; ++type)
            for (int character = 0; character < 4; ++character)
                for (float resonance : { 0.0f, 1.0f })
                    for (float cutoff : { 30.0f, 18000.0f })
                    {
                        SynthRig rig (rate);
                        rig.shape.type = chordIndex ("Minor 9");
                        rig.shape.lowRoot = 2;
                        rig.settings.source = mlx::SynthSettings::analog;
                        rig.settings.color = 1.0f;
                        rig.settings.fat = true;
                        rig.settings.noise = 0.2f;
                        rig.settings.filterType = type;
                        rig.settings.character = character;
                        rig.settings.resonance = resonance;
                        rig.settings.cutoffHz = cutoff;
                        rig.settings.envAmount = cutoff > 1000.0f ? 1.0f : -1.0f; // push past both ends
                        rig.settings.releaseMs = 20.0f;
                        rig.play (60);
                        rig.shape.octave = 2;
                        rig.play (96); // top notes near the limit at low rates

                        const int n = (int) (rate * 0.05);
                        bool clean = true;
                        float peak = 0.0f;
                        for (int pass = 0; pass < 3 && clean; ++pass)
                        {
                            if (pass == 2)
                                rig.synth.releaseAll();
                            rig.render (n);
                            for (const auto& ch : rig.out)
                                for (float s : ch)
                                {
                                    // Zero and normal values pass, so silence is allowed. This
                                    // check has to catch NaN by itself: std::max below keeps the
                                    // old peak when compared with one.
                                    const int kind = std::fpclassify (s);
                                    clean = clean && kind != FP_NAN && kind != FP_INFINITE && kind != FP_SUBNORMAL;
                                    peak = std::max (peak, std::abs (s));
                                }
                        }
                        EXPECT_TRUE (clean) << rate << " Hz, type " << type << ", character " << character
                                            << ", resonance " << resonance << ", cutoff " << cutoff;
                        EXPECT_LT (peak, 20.0f) << rate << " Hz, type " << type << ", character " << character;
                    }
}
