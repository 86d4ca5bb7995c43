#include "support/SynthRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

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

double weight (size_t i)
{
    const std::uint32_t h = (std::uint32_t) i * 2654435761u;
    return (h >> 15 & 1u) != 0 ? 1.0 : -1.0;
}

// A fixed scene through one source x character x type: two overlapping chords with
// drift, humanize, glide, bend and a gated release, 3072 samples in all.
Render renderScene (int source, int character, int type)
{
    SynthRig rig ((character % 2) != 0 ? 44100.0 : 48000.0);
    auto& s = rig.settings;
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
    rig.shape.type = chordIndex ("Minor 9");
    rig.shape.lowRoot = 1;
    rig.shape.human = 0.4f;

    std::vector<float> all[6];
    auto chunk = [&] (int n)
    {
        rig.render (n);
        for (size_t c = 0; c < 6; ++c)
            all[c].insert (all[c].end(), rig.out[c].begin(), rig.out[c].end());
    };
    rig.play (57, 0.8f, 1500);
    chunk (1024);
    rig.play (64, 0.6f);
    chunk (1024);
    for (auto& v : rig.synth.voices)
        if (v.active)
            rig.synth.releaseVoice (v);
    chunk (1024);

    Render r {};
    for (size_t i = 0; i < all[0].size(); ++i)
    {
        const double w = weight (i);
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

// Recorded from the plain one-voice-at-a-time renderer: every optimisation must keep it.
// Row: source, character, type, then the print.
struct GoldenRow
{
    int source, character, type;
    Print print;
};

const GoldenRow golden[] {
#include "SynthGoldenPrints.inc"
};
} // namespace

TEST (SynthGolden, EverySourceCharacterAndTypeRendersAsRecorded)
{
    ASSERT_EQ (std::size (golden), 96u);
    for (const auto& row : golden)
    {
        const Render r = renderScene (row.source, row.character, row.type);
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
}
