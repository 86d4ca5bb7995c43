/*
 * Renders fixed synthetic input through the tape echo, the output stage and the chorus, four
 * scenarios each, and compares the results with recorded fingerprints. Each render function fills
 * its buffers with fillInput, feeds them through one effect in uneven chunks while switching
 * settings part way, and reduces the output to probes and a hash. The tests collect the four
 * fingerprints and hand them to expectGolden with the table for that effect. The noise seed, chunk
 * sizes and switch points belong to the recording too, so changing one can break a match with the
 * effects untouched. The last test checks a property of float tanh on its own.
 */
#include "engine/Chorus.h"
#include "engine/OutputStage.h"
#include "engine/TapeEcho.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "support/SampleHash.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Pins the tape echo, the output stage and the chorus bit for bit: reworking their
// inner loops for speed must not change a single sample. Fixed noise bursts and sines,
// parameter moves between chunks of uneven sizes.
namespace
{
constexpr double rate = 48000.0;
constexpr int probes = 6;
// inChunks cycles through these with k % 8, so the count must stay eight. One full cycle covers
// 2046 samples.
constexpr int chunkSizes[] { 512, 1, 333, 64, 7, 1024, 100, 5 };

// The probes show roughly where a render went off, and the hash covers the samples between them.
// The golden tables fill this by position, so the member order must not change.
struct Fingerprint
{
    float left[probes], right[probes];
    std::uint64_t hash; // FNV-1a over every output sample's bits (and peaks)
};

using Hasher = testsupport::SampleHash;

// Noise bursts and two sines, silent after `soundEnd`.
void fillInput (std::vector<float>& l, std::vector<float>& r, int soundEnd, float level)
{
    // Seeded afresh on each call, so every call draws the same noise and only the level differs.
    juce::Random noise (977);
    for (size_t i = 0; i < l.size(); ++i)
    {
        // Time is counted at 48 kHz even when the echo is prepared at another rate, so the sines
        // advance by the same step per sample in all scenarios.
        const double t = (double) i / rate;
        float x = 0.0f, y = 0.0f;
        if ((int) i < soundEnd)
        {
            // Noise fills samples 0 to 3999 and 20001 to 22999, and the sines start at 9001. That
            // leaves 4000 to 9000 silent and lets noise and sines overlap in the second burst.
            if (i < 4000 || (i > 20000 && i < 23000))
            {
                // Left draws before right from the one generator; swapping the two lines would
                // change both channels.
                x = level * (noise.nextFloat() - 0.5f);
                y = level * (noise.nextFloat() - 0.5f);
            }
            if (i > 9000)
            {
                x += 0.5f * level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 283.0 * t);
                y += 0.4f * level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 611.0 * t);
            }
        }
        l[i] = x;
        r[i] = y;
    }
}

Fingerprint fingerprintOf (const std::vector<float>& l, const std::vector<float>& r, Hasher hasher)
{
    Fingerprint f {};
    // Splits the buffer into seven steps and probes near the end of each of the first six. For
    // 60000 samples the step is 8571, giving probes at 8584, 17155 and so on up to 51439.
    const size_t step = l.size() / (probes + 1);
    for (int p = 0; p < probes; ++p)
    {
        f.left[p] = l[step * (size_t) (p + 1) + 13];
        f.right[p] = r[step * (size_t) (p + 1) + 13];
    }
    for (size_t i = 0; i < l.size(); ++i)
    {
        // Left and right are hashed alternately, after anything the caller has already added; the
        // recorded hashes depend on that order.
        hasher.add (l[i]);
        hasher.add (r[i]);
    }
    f.hash = hasher.h;
    return f;
}

// Calls block(start, n) over [0, total) in uneven chunks.
template <typename Block>
void inChunks (int total, Block&& block)
{
    for (int i = 0, k = 0; i < total; ++k)
    {
        // The last chunk is cut to what remains: with a total of 40000, 209 samples are left where
        // the size would be 1024.
        const int n = std::min (chunkSizes[k % 8], total - i);
        block (i, n);
        i += n;
    }
}

using EchoSettings = mlx::fx::TapeEcho::Settings;

Fingerprint renderEcho (int scenario, bool& sawRest)
{
    // Scenario 2 runs past the tape's length in silence so the echo comes to rest;
    // scenario 3 has echoes shorter than a chunk (a low rate and a very fast tempo).
    const int total = scenario == 2 ? 640000 : 60000;
    const double sampleRate = scenario == 3 ? 3000.0 : rate;
    std::vector<float> l ((size_t) total), r ((size_t) total);
    fillInput (l, r, scenario == 2 ? 48000 : 52000, 0.8f);

    mlx::fx::TapeEcho echo;
    echo.prepare (sampleRate);
    EchoSettings first, second, third;
    double bpm[3] { 120.0, 120.0, 120.0 };
    if (scenario == 0)
    {
        // Here `first` keeps its default settings, so the later moves start from those.
        second = { 80.0f, 1.0f, 6.0f, 110.0f, 100.0f, 100.0f, 0.0f };
        third = { 100.0f, 7.0f, 3.0f, 70.0f, 0.0f, 0.0f, 100.0f };
        bpm[1] = 174.0;
        bpm[2] = 61.5;
    }
    else if (scenario == 1)
    {
        first = { 100.0f, 0.0f, 6.0f, 95.0f, 20.0f, 60.0f, 30.0f };
        second = { 100.0f, 4.0f, 5.0f, 105.0f, 80.0f, 10.0f, 0.4f };
        third = second;
        bpm[1] = 133.0;
        bpm[2] = std::numeric_limits<double>::quiet_NaN(); // lands on the longest time
    }
    else if (scenario == 3)
    {
        first = { 100.0f, 0.0f, 6.0f, 90.0f, 60.0f, 50.0f, 40.0f };
        second = first;
        second.heads = 3.0f;
        third = second;
        third.width = 0.0f;
        bpm[0] = bpm[1] = 1000.0;
        bpm[2] = 400.0;
    }
    else
    {
        first = { 100.0f, 0.0f, 1.0f, 0.0f, 45.0f, 35.0f, 60.0f };
        second = first;
        second.wow = 80.0f;
        third = second;
        // This move comes while the input still sounds: `third` takes over just after sample 41000
        // and the sound ends at 48000.
        third.time = 5.0f;
    }

    sawRest = false;
    inChunks (total, [&] (int start, int n) {
        // The part is chosen by where a chunk starts, so a chunk that straddles a switch point
        // keeps the old settings. The chunk at 19331 runs to 20355, and only there does `second`
        // begin.
        const int part = start < 20000 ? 0 : (start < 41000 ? 1 : 2);
        const EchoSettings& s = part == 0 ? first : (part == 1 ? second : third);
        echo.process (l.data() + start, r.data() + start, n, s, bpm[part]);
        // Stays true once any chunk has rested, since the echo reports only on its latest chunk.
        sawRest = sawRest || echo.lastChunkRested();
    });
    return fingerprintOf (l, r, {});
}

Fingerprint renderOutputStage (int scenario)
{
    constexpr int total = 40000;
    std::vector<float> src[6];
    for (int c = 0; c < 6; c += 2)
    {
        src[c].resize ((size_t) total);
        src[c + 1].resize ((size_t) total);
        // The three stereo pairs carry the same waveform at levels 0.9, 1.3 and 1.7.
        fillInput (src[c], src[c + 1], total, 0.9f + 0.2f * (float) c);
    }
    const bool mono = scenario == 3;
    // In the mono scenario no right buffer is passed, so `r` keeps these zeros; they are hashed
    // all the same, and the right probes of that case are 0.
    std::vector<float> l ((size_t) total), r ((size_t) total);

    mlx::fx::OutputSettings first, second;
    double ppq = -1.3, bps = 120.0 / 60.0 / rate;
    switch (scenario)
    {
        case 0: first = { 0.0f, 0.0f, 0.0f }; second = { 0.0f, 2.0f, -9.0f }; break;
        case 1: first = { 100.0f, 0.0f, 12.0f }; second = { 37.0f, 1.0f, -3.0f }; break;
        case 2: first = { 60.0f, 2.0f, 3.0f }; second = { 0.0f, 2.0f, 6.0f }; ppq = 1234.567; bps = 97.0 / 60.0 / rate; break;
        default: first = { 80.0f, 1.0f, 6.0f }; second = { 100.0f, 0.0f, 0.0f }; break;
    }

    // Both gains live outside the lambda so that the same two variables go into every call. The
    // volume gain starts at the value for the first settings.
    float pumpGain = 1.0f, volumeGain = mlx::fx::volumeGainFor (first.volumeDb);
    Hasher hasher;
    int k = 0;
    inChunks (total, [&] (int start, int n) {
        const float* scratch[6];
        for (int c = 0; c < 6; ++c)
            scratch[c] = src[c].data() + start;
        const auto& s = start < 17000 ? first : second;
        // One chunk without valid musical time.
        const double chunkPpq = k++ == 30 ? std::numeric_limits<double>::quiet_NaN() : ppq;
        const float peak = mlx::fx::renderOutput (scratch, l.data() + start, mono ? nullptr : r.data() + start, n, s,
                                                  { chunkPpq, bps }, rate, pumpGain, volumeGain);
        // Peaks go into the hash ahead of all samples, one per chunk, so the hash also depends on
        // how the render was split.
        hasher.add (peak);
        // Position advances from `ppq`, not from `chunkPpq`, so the single NaN chunk does not
        // spoil the timeline of the chunks after it.
        ppq += n * bps;
    });
    return fingerprintOf (l, r, hasher);
}

Fingerprint renderChorus (int scenario)
{
    constexpr int total = 50000;
    std::vector<float> l ((size_t) total), r ((size_t) total);
    fillInput (l, r, total, 0.9f);
    // One row per scenario, one column per part of the render. The rows cover switching the chorus
    // off at the end, in the middle, and on from the bypass.
    const float modes[4][3] { { 1, 3, 0 }, { 2, 0, 3 }, { 3, 2, 1 }, { 0, 1, 2 } };
    mlx::fx::Chorus chorus;
    chorus.prepare (rate);
    inChunks (total, [&] (int start, int n) {
        const float mode = modes[scenario][start < 15000 ? 0 : (start < 32000 ? 1 : 2)];
        chorus.process (l.data() + start, r.data() + start, n, mode);
    });
    return fingerprintOf (l, r, {});
}

std::string literal (const Fingerprint& f)
{
    // The text needs 23 characters and a terminator: the prefix, 16 zero-padded hex digits and the
    // closing suffix.
    char buf[64];
    std::snprintf (buf, sizeof (buf), "0x%016" PRIx64 "ull }", f.hash);
    return testsupport::probeLiterals (f.left, f.right, probes) + buf;
}

// Compares each fingerprint with its recording; prints the rendered table when any differ.
void expectGolden (const char* what, const std::vector<Fingerprint>& rendered, const Fingerprint* golden)
{
    // The table is built for every case, since a mismatch may only show up in a later one.
    // `golden` carries no length, so it must hold at least as many entries as `rendered`.
    std::string table;
    bool same = true;
    for (size_t c = 0; c < rendered.size(); ++c)
    {
        const auto& f = rendered[c];
        const auto& g = golden[c];
        table += "    " + literal (f) + ",\n";
        for (int p = 0; p < probes; ++p)
        {
            EXPECT_EQ (f.left[p], g.left[p]) << what << " case " << c << " probe " << p;
            EXPECT_EQ (f.right[p], g.right[p]) << what << " case " << c << " probe " << p;
        }
        EXPECT_EQ (f.hash, g.hash) << what << " case " << c;
        // The hash alone decides whether to print. It works on the bits, so it also tells -0.0
        // from 0.0, which EXPECT_EQ on the probes treats as equal.
        same = same && f.hash == g.hash;
    }
    if (! same)
        std::printf ("Rendered %s fingerprints:\n%s", what, table.c_str());
}

// Recorded from the plain per-sample implementations.
const Fingerprint echoGolden[4] {
    { { 0x0p+0f, 0x0p+0f, -0x1.5ccd9cp-5f, -0x1.872e6cp-4f, 0x1.2bb07p-5f, -0x1.9b849ep-14f, }, { 0x0p+0f, 0x0p+0f, -0x1.b5d2ep-6f, -0x1.872e6cp-4f, -0x1.42dffap-7f, -0x1.41ab8ep-13f, }, 0xaf7d20af9d03e181ull },
    { { -0x1.a4ff86p-5f, -0x1.0826d2p-2f, -0x1.ea0ebp-4f, -0x1.4250eap-2f, -0x1.0efd4ep-2f, -0x1.fd5448p-51f, }, { 0x1.90e78ep-6f, 0x1.ec9a5ep-6f, -0x1.c4c7cep-3f, -0x1.81238cp-2f, -0x1.eead4p-3f, -0x1.68be2cp-51f, }, 0xbf45fe6bd0673316ull },
    { { 0x1.58ddfep-3f, 0x0p+0f, 0x0p+0f, 0x0p+0f, 0x0p+0f, 0x0p+0f, }, { -0x1.0c174cp-2f, 0x0p+0f, 0x0p+0f, 0x0p+0f, 0x0p+0f, 0x0p+0f, }, 0x5cc63a9a497d20dcull },
    { { 0x1.9a68dcp-2f, 0x1.9f6a6cp+0f, -0x1.a67634p-1f, 0x1.0c1438p+0f, 0x1.d0db7ap-2f, 0x1.6e77acp-1f, }, { -0x1.dd9aeap-5f, 0x1.93fe38p-1f, 0x1.ac479cp-4f, 0x1.8a283ap-2f, 0x1.d0db7ap-2f, 0x1.6e77acp-1f, }, 0x3c06cae0a1e3a0f8ull },
};

const Fingerprint outputGolden[4] {
    { { 0x0p+0f, 0x1.1b2f5ap-1f, 0x1.fffb34p-1f, -0x1.337e12p-1f, -0x1.6de018p-4f, 0x1.56cb14p-1f, }, { 0x0p+0f, -0x1.fdc484p-1f, 0x1.fd0b74p-1f, 0x1.087a5ep-2f, -0x1.e2c90ap-2f, -0x1.f0fef6p-3f, }, 0xdacffdf90a26abfcull },
    { { 0x0p+0f, 0x1.ff49bcp-1f, 0x1p+0f, -0x1.fb6abp-1f, -0x1.6d01f6p-3f, 0x1.fe6ddap-1f, }, { 0x0p+0f, -0x1p+0f, 0x1p+0f, 0x1.e95048p-2f, -0x1.dcb38p-1f, -0x1.bac48p-2f, }, 0xf9db29e901ff01c4ull },
    { { 0x0p+0f, 0x1.87175cp-1f, 0x1p+0f, -0x1p+0f, -0x1.012a44p-1f, 0x1p+0f, }, { 0x0p+0f, -0x1.fffe74p-1f, 0x1.fffe8cp-1f, 0x1.fff1b8p-1f, -0x1p+0f, -0x1.ffd6d6p-1f, }, 0xe95d37d094096724ull },
    { { 0x0p+0f, -0x1.a45p-6f, 0x1p+0f, -0x1.1848bp-3f, -0x1.4051ecp-1f, 0x1.1fa39p-2f, }, { 0x0p+0f, 0x0p+0f, 0x0p+0f, 0x0p+0f, 0x0p+0f, 0x0p+0f, }, 0x85134e12c66ee937ull },
};

// Probes 0 and 1 fall in the first mode of a scenario, 2 and 3 in the second, 4 and 5 in the
// third. Probe 0 sits at sample 7155, inside the silent gap, hence its zeros.
const Fingerprint chorusGolden[4] {
    { { 0x0p+0f, 0x1.6b3328p-2f, 0x1.b12418p-4f, -0x1.5d7f9cp-5f, -0x1.f46556p-3f, -0x1.c6a268p-2f, }, { 0x0p+0f, 0x1.a3749ap-5f, -0x1.0ffdfcp-1f, -0x1.7dbc7p-2f, -0x1.336718p-2f, -0x1.15417p-2f, }, 0xf368d5392d44c59dull },
    { { 0x0p+0f, 0x1.2762bap-1f, 0x1.c9a1a2p-3f, -0x1.98071p-6f, -0x1.d2dda2p-2f, -0x1.1c37a2p-1f, }, { 0x0p+0f, -0x1.8b787ep-3f, -0x1.0aaa28p-1f, -0x1.54beb2p-2f, -0x1.b47c32p-2f, -0x1.6e3358p-3f, }, 0xab4743e4de676f9full },
    { { 0x0p+0f, 0x1.1a6728p-1f, 0x1.60408ep-4f, 0x1.cf660ap-3f, 0x1.2ccf9p-4f, -0x1.65ca7ap-5f, }, { 0x0p+0f, -0x1.4255fcp-7f, -0x1.9173aep-2f, -0x1.8241ecp-3f, -0x1.a1efc4p-5f, -0x1.1860aep-6f, }, 0x22c48b49963e6b23ull },
    { { 0x0p+0f, 0x1.bc4ae2p-2f, -0x1.1e4444p-3f, -0x1.28641ap-2f, -0x1.cae5fcp-2f, -0x1.2702ep-2f, }, { 0x0p+0f, -0x1.9b2f04p-6f, -0x1.a98eb4p-2f, 0x1.1fe212p-9f, -0x1.ddcb18p-3f, -0x1.944b78p-3f, }, 0x397a1b8bd9657909ull },
};
} // namespace

TEST (FxEchoOutputGolden, TapeEchoIsBitIdenticalToTheRecordedRenders)
{
    std::vector<Fingerprint> rendered;
    for (int scenario = 0; scenario < 4; ++scenario)
    {
        bool sawRest = false;
        rendered.push_back (renderEcho (scenario, sawRest));
        // Checks both ways: the long silence must reach the rest state, and the other scenarios
        // must never report it.
        EXPECT_EQ (sawRest, scenario == 2) << "scenario " << scenario;
    }
    expectGolden ("echo", rendered, echoGolden);
}

TEST (FxEchoOutputGolden, OutputStageIsBitIdenticalToTheRecordedRenders)
{
    std::vector<Fingerprint> rendered;
    for (int scenario = 0; scenario < 4; ++scenario)
        rendered.push_back (renderOutputStage (scenario));
    expectGolden ("output", rendered, outputGolden);
}

TEST (FxEchoOutputGolden, ChorusIsBitIdenticalToTheRecordedRenders)
{
    std::vector<Fingerprint> rendered;
    for (int scenario = 0; scenario < 4; ++scenario)
        rendered.push_back (renderChorus (scenario));
    expectGolden ("chorus", rendered, chorusGolden);
}

// The clipper skips tanh from 9.5 up, where this platform's float tanh is exactly 1.
TEST (FxEchoOutputGolden, FloatTanhIsExactlyOneFromTheClipperShortcutUp)
{
    std::uint32_t bits;
    const float from = 9.5f;
    std::memcpy (&bits, &from, 4);
    const std::uint32_t infBits = 0x7f800000u;
    // Positive floats sort in the same order as their bit patterns, so this climbs from 9.5
    // through every 97th float, almost 10.8 million values. At 9.5 the true tanh is about 1.1e-8
    // short of 1, less than half the float spacing just below 1 (about 3.0e-8), so 1 is the
    // nearest float.
    for (std::uint64_t b = bits; b <= infBits; b += 97)
    {
        float a;
        const auto b32 = (std::uint32_t) b;
        std::memcpy (&a, &b32, 4);
        ASSERT_EQ (std::tanh (a), 1.0f) << a;
    }
    // Infinity needs its own check because steps of 97 from 9.5 do not land on it.
    EXPECT_EQ (std::tanh (from), 1.0f);
    EXPECT_EQ (std::tanh (std::numeric_limits<float>::infinity()), 1.0f);
}
