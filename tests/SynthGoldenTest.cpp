#include "support/SynthRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

using testsupport::chordIndex;
using testsupport::SynthRig;

namespace
{
// Fingerprint of one render: energy and a +-1 projection of the dry pair, and a
// projection of each send. A change to any voice's samples moves these.
struct Print
{
    double energyL, energyR, projL, projR, projEcho, projSpace;
};

struct Render
{
    Print print;
    double absL, absR, absEcho, absSpace; // scales for the projection tolerances
};

struct Recorder
{
    SynthRig rig;
    std::vector<float> all[6];

    explicit Recorder (double rate) : rig (rate) {}

    void chunk (int n)
    {
        rig.render (n);
        for (size_t c = 0; c < 6; ++c)
            all[c].insert (all[c].end(), rig.out[c].begin(), rig.out[c].end());
    }

    Render fingerprint() const
    {
        Render r {};
        for (size_t i = 0; i < all[0].size(); ++i)
        {
            const std::uint32_t h = (std::uint32_t) i * 2654435761u;
            const double w = (h >> 15 & 1u) != 0 ? 1.0 : -1.0;
            r.print.energyL += (double) all[0][i] * all[0][i];
            r.print.energyR += (double) all[1][i] * all[1][i];
            r.print.projL += w * all[0][i];
            r.print.projR += w * all[1][i];
            r.print.projEcho += w * all[2][i];
            r.print.projSpace += w * all[5][i];
            r.absL += std::abs (all[0][i]);
            r.absR += std::abs (all[1][i]);
            r.absEcho += std::abs (all[2][i]);
            r.absSpace += std::abs (all[5][i]);
        }
        return r;
    }
};

// A fixed scene through one source x character x type: two overlapping chords with
// drift, humanize, glide, bend and a gated release, 3072 samples in all.
Render renderScene (int source, int character, int type)
{
    Recorder rec ((character % 2) != 0 ? 44100.0 : 48000.0);
    auto& s = rec.rig.settings;
    s.source = source;
    s.character = character;
    s.filterType = type;
    s.fat = (source + character + type) % 2 == 0;
    s.noise = (source + type) % 2 == 0 ? 0.25f : 0.0f;
    s.color = 0.6f;
    s.detune = 0.5f;
    s.drift = 0.6f;
    s.width = 0.4f;
    s.cutoffHz = 900.0f;
    s.resonance = 0.7f;
    s.envAmount = 0.5f;
    s.sustain = 0.6f;
    s.releaseMs = 30.0f;
    s.glideMs = 40.0f;
    s.move = 3.0f;
    s.modWheel = 0.1f;
    s.pitchBend = 0.5f;
    rec.rig.shape.type = chordIndex ("Minor 9");
    rec.rig.shape.lowRoot = 1;
    rec.rig.shape.human = 0.4f;

    rec.rig.play (57, 0.8f, 1500);
    rec.chunk (1024);
    rec.rig.play (64, 0.6f);
    rec.chunk (1024);
    rec.rig.synth.releaseAll();
    rec.chunk (1024);
    return rec.fingerprint();
}

// Many voices at once: eight strummed chords with low roots, some gated, so voices
// start, stop and change control block at different samples within a slice.
Render renderCrowd (int source, int character)
{
    Recorder rec (48000.0);
    auto& s = rec.rig.settings;
    s.source = source;
    s.character = character;
    s.filterType = (source + character) % 4;
    s.fat = character % 2 == 0;
    s.noise = 0.15f;
    s.resonance = 0.5f;
    s.sustain = 0.7f;
    s.releaseMs = 15.0f;
    s.attackMs = 5.0f;
    rec.rig.shape.type = chordIndex ("Minor 9");
    rec.rig.shape.lowRoot = 2;
    rec.rig.shape.strumMs = 3.0f;
    rec.rig.shape.human = 0.6f;

    for (int chord = 0; chord < 8; ++chord)
    {
        rec.rig.play (40 + 3 * chord, 0.5f + 0.06f * (float) chord, chord % 3 == 0 ? 700 : -1);
        rec.chunk (333);
    }
    return rec.fingerprint();
}

// Recorded from the plain one-voice-at-a-time renderer: every optimisation must keep them.
struct GoldenRow
{
    int source, character, type; // type -1: the crowd's own
    Print print;
};

const GoldenRow sceneGolden[] {
#include "SynthGoldenPrints.inc"
};

const GoldenRow crowdGolden[] {
#include "SynthGoldenCrowd.inc"
};

void expectMatches (const Render& r, const GoldenRow& row)
{
    const auto& p = r.print;
    const auto& g = row.print;
    const std::string where = "source " + std::to_string (row.source) + " character "
                              + std::to_string (row.character) + " type " + std::to_string (row.type);
    ASSERT_GT (g.energyL, 1e-3) << where; // the scene sounds
    EXPECT_NEAR (p.energyL, g.energyL, 1e-5 * g.energyL) << where;
    EXPECT_NEAR (p.energyR, g.energyR, 1e-5 * g.energyR) << where;
    EXPECT_NEAR (p.projL, g.projL, 1e-5 * r.absL) << where;
    EXPECT_NEAR (p.projR, g.projR, 1e-5 * r.absR) << where;
    EXPECT_NEAR (p.projEcho, g.projEcho, 1e-5 * r.absEcho) << where;
    EXPECT_NEAR (p.projSpace, g.projSpace, 1e-5 * r.absSpace) << where;
}
} // namespace

TEST (SynthGolden, EverySourceCharacterAndTypeRendersAsRecorded)
{
    ASSERT_EQ (std::size (sceneGolden), 96u);
    for (const auto& row : sceneGolden)
        expectMatches (renderScene (row.source, row.character, row.type), row);
}

TEST (SynthGolden, ACrowdOfStrummedVoicesRendersAsRecorded)
{
    ASSERT_EQ (std::size (crowdGolden), 24u);
    for (const auto& row : crowdGolden)
        expectMatches (renderCrowd (row.source, row.character), row);
}

TEST (SynthGolden, ACallLongerThanASliceRendersAsSlices)
{
    auto setUp = [] (SynthRig& rig)
    {
        rig.settings.source = mlx::SynthSettings::organ;
        rig.settings.character = mlx::SynthSettings::acid;
        rig.shape.type = chordIndex ("Minor 9");
        rig.shape.strumMs = 1.0f;
        rig.play (52);
    };
    SynthRig sliced, whole;
    setUp (sliced);
    setUp (whole);
    sliced.render (200); // 64, 64, 64, 8
    whole.beginChunk (200);
    whole.synth.render (whole.out[0].data(), whole.out[1].data(), whole.out[2].data(), whole.out[3].data(),
                        whole.out[4].data(), whole.out[5].data(), 0, 200, whole.settings);
    for (size_t c = 0; c < 6; ++c)
        EXPECT_EQ (sliced.out[c], whole.out[c]) << "channel " << c;
    EXPECT_NE (whole.out[0][150], 0.0f);
    EXPECT_EQ (sliced.queue.count, whole.queue.count);
}

// A KEYS chord held for five seconds, long past the point where its tines have died
// away to nothing: every bit of every output as recorded.
TEST (SynthGolden, ALongHeldKeysChordRendersBitForBitAsRecorded)
{
    SynthRig rig (48000.0);
    rig.settings.source = 3; // KEYS
    rig.settings.character = 0;
    rig.settings.sustain = 0.7f;
    rig.settings.drift = 0.3f;
    rig.shape.type = chordIndex ("Minor 9");
    rig.play (57, 0.9f);
    std::uint64_t hash = 14695981039346656037ull;
    for (int done = 0; done < 5 * 48000; done += 512)
    {
        rig.render (512);
        for (const auto& channel : rig.out)
            for (const float x : channel)
            {
                std::uint32_t bits;
                std::memcpy (&bits, &x, sizeof (bits));
                hash = (hash ^ bits) * 1099511628211ull;
            }
    }
    EXPECT_EQ (hash, 1008742685432142572ull);
}
