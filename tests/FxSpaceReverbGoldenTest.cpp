/*
 * Renders a fixed input through the reverb for each of six modes at two vintage settings and
 * compares the result with a recorded table. Each render is reduced to a fingerprint of a few
 * probe samples, the energy and a hash over the whole output. The hash decides whether anything
 * changed, while the probes show roughly where. The table is only valid for this exact input,
 * settings sequence and chunk pattern, so a change to one of them calls for a new recording. On a
 * mismatch the test prints a complete new table in source form.
 */
#include "engine/SpaceReverb.h"

#include <gtest/gtest.h>

#include "support/SampleHash.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Pins the reverb's output bit for bit: reworking its inner loops for speed must not
// change a single sample. The input is fixed noise bursts and sines, with parameter
// moves half way and a mode change after that, in uneven chunk sizes.
namespace
{
using Settings = twk::space::SpaceReverb::Settings;
constexpr double rate = 48000.0;
// One and a half seconds at 48 kHz.
constexpr int total = 72000;
// Also the length of the probe arrays in each golden row, so a new value needs a new recording.
constexpr int probes = 12;

// The three measures complement each other: a probe that differs dates the change, the energy
// shows whether it is large, and the hash catches a change between the probes.
struct Fingerprint
{
    float left[probes], right[probes];
    double sumSquares;
    std::uint64_t hash; // FNV-1a over every output sample's bits
};

// Spreads the probes over the render: the first is at 1733 and the last, p = 11, at 66424, still
// below the 72000 samples. A larger step or count must keep the last one inside the buffer.
int probeAt (int p)
{
    return 1733 + p * 5881;
}

// Builds the input, runs it in place through a fresh reverb and condenses the output. A new reverb
// for each call keeps one mode's tail out of the next fingerprint.
Fingerprint renderFingerprint (int mode, int vintage)
{
    std::vector<float> l ((size_t) total), r ((size_t) total);
    // The seed and the order of the draws, left before right and only inside the bursts, are part
    // of the recorded input.
    juce::Random noise (4242);
    for (int i = 0; i < total; ++i)
    {
        const double t = i / rate;
        float x = 0.0f, y = 0.0f;
        // Two bursts: samples 0 to 5999 excite the empty reverb, and 30001 to 32999 fall after the
        // first settings change.
        if (i < 6000 || (i > 30000 && i < 33000))
        {
            x = 0.6f * (noise.nextFloat() - 0.5f);
            y = 0.6f * (noise.nextFloat() - 0.5f);
        }
        // The sines overlap the second burst, so x and y are added to here, not replaced.
        // Different pitches left and right keep the two sides distinct.
        if (i > 12000 && i < 40000)
        {
            x += 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t);
            y += 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 517.0 * t);
        }
        // A single click into otherwise silent input. It comes after the mode change, so the new
        // mode gets input of its own.
        if (i == 50000)
            x = y = 0.9f;
        l[(size_t) i] = x;
        r[(size_t) i] = y;
    }

    twk::space::SpaceReverb reverb;
    reverb.prepare (rate);
    Settings first;
    first.mode = mode;
    first.vintage = vintage;
    first.decay = 3.0f;
    // Copying first keeps mode and vintage, so this step moves only continuous parameters.
    Settings moved = first;
    moved.size = 0.9f;
    moved.decay = 7.5f;
    moved.predelayMs = 45.0f;
    moved.tone = 0.2f;
    moved.mod = 0.9f;
    Settings other = moved;
    // Two modes further on, wrapping round: mode 3 goes to 5 and mode 5 to 1. The result always
    // differs from the starting mode.
    other.mode = (mode + 2) % 6;

    // One round of the five sizes is 2041 samples, so chunk edges keep shifting against the points
    // where the input and settings change.
    const int sizes[] { 512, 300, 77, 1024, 128 };
    int chunk = 0;
    for (int i = 0; i < total; ++chunk)
    {
        // The last chunk is cut to what is left, here 53 samples, so that process stays inside the
        // buffers.
        const int n = std::min (sizes[chunk % 5], total - i);
        // Settings are picked by a chunk's first sample and hold for all of it. The chunk that
        // starts at 23340 still uses first and runs to 24364, where moved begins; in the same way
        // other begins at 48856, not at 48000.
        const Settings& s = i < 24000 ? first : (i < 48000 ? moved : other);
        reverb.process (l.data() + i, r.data() + i, n, s);
        i += n;
    }

    // The empty braces zero sumSquares, which the loop below adds to.
    Fingerprint f {};
    for (int p = 0; p < probes; ++p)
    {
        f.left[p] = l[(size_t) probeAt (p)];
        f.right[p] = r[(size_t) probeAt (p)];
    }
    testsupport::SampleHash hash;
    for (int i = 0; i < total; ++i)
    {
        // Summed in double and in a fixed order; both matter, because the test compares the sum
        // exactly and a reordered sum could round differently.
        f.sumSquares += (double) l[(size_t) i] * l[(size_t) i] + (double) r[(size_t) i] * r[(size_t) i];
        // Left goes before right for each sample. The order is part of the recorded hash.
        hash.add (l[(size_t) i]);
        hash.add (r[(size_t) i]);
    }
    f.hash = hash.h;
    return f;
}

// Formats a fingerprint as a row that can be pasted into the golden table. The %a format writes
// the double in hexadecimal, which loses no bits, and the closing brace ends the row that the
// probe text opens.
std::string literal (const Fingerprint& f)
{
    char buf[64];
    std::snprintf (buf, sizeof (buf), "%a, 0x%016" PRIx64 "ull }", f.sumSquares, f.hash);
    return testsupport::probeLiterals (f.left, f.right, probes) + buf;
}

// Recorded from the straightforward per-line implementation; modes 0..5 by vintage OFF, EXTREME.
const Fingerprint golden[12] {
    { { -0x1.0295dp-7f, -0x1.a86932p-4f, 0x1.c61cbp-10f, -0x1.b5d702p-3f, 0x1.e393e2p-4f, -0x1.07c8f8p-3f, 0x1.6450e6p-4f, 0x1.6e4a1ap-6f, 0x1.10809cp-3f, 0x1.4e824cp-12f, 0x1.4c78fep-24f, -0x1.45e1aep-24f, }, { 0x1.bb8aecp-6f, 0x1.fbea2cp-5f, 0x1.128ad2p-3f, -0x1.20267cp-2f, 0x1.ff5114p-3f, -0x1.09b0cap-4f, 0x1.ff5a82p-5f, -0x1.709eeap-2f, -0x1.b82d56p-4f, -0x1.fc5442p-15f, -0x1.1294ap-24f, 0x1.7b1012p-24f, }, 0x1.57bb6988a0949p+11, 0xea9477a03109c3a3ull },
    { { 0x1.6eac5ap-5f, 0x1.a261aap-9f, 0x1.bd179ep-4f, -0x1.2da038p-3f, 0x1.439698p-5f, 0x1.24d486p-4f, 0x1.916554p-4f, -0x1.9aff54p-4f, 0x1.66e1aep-4f, -0x1.b37886p-12f, 0x0p+0f, 0x0p+0f, }, { -0x1.462506p-11f, 0x1.89a9c8p-5f, 0x1.328e3ap-4f, -0x1.2fba48p-2f, 0x1.86f45ap-4f, -0x1.c11072p-3f, 0x1.1d1dp-4f, -0x1.92fe82p-4f, 0x1.d92ccep-3f, -0x1.1b4dccp-11f, 0x0p+0f, 0x0p+0f, }, 0x1.4bf622fe363f8p+11, 0x3285dacf7747d1e1ull },
    { { 0x1.831c82p-6f, -0x1.e9489ap-5f, 0x1.cd04cap-7f, -0x1.05e18ep-7f, -0x1.036d7ap-4f, -0x1.4e5588p-5f, 0x1.78063ap-3f, -0x1.514044p-3f, -0x1.50b3eap-3f, -0x1.fc7476p-15f, -0x1.71e7fp-25f, 0x1.25167cp-20f, }, { 0x1.0584eep-8f, 0x1.2c780ep-5f, 0x1.a1d916p-6f, -0x1.5b6d5cp-5f, 0x1.5637bep-3f, 0x1.9e12fcp-3f, 0x1.7fa248p-3f, -0x1.41cfd6p-4f, -0x1.d5ddd4p-4f, -0x1.8e126ap-12f, -0x1.001498p-21f, 0x1.7ac2bp-22f, }, 0x1.dfacf6185c82p+10, 0x2c78190e35828f86ull },
    { { -0x1.42e202p-8f, -0x1.d50698p-8f, -0x1.0455b2p-5f, -0x1.579302p-4f, -0x1.d74f34p-6f, -0x1.40e6dp-4f, 0x1.0fbe5p-4f, -0x1.7ada6cp-2f, 0x1.89703cp-3f, 0x1.dc04acp-14f, -0x1.c86e7ep-21f, 0x1.08875ep-20f, }, { -0x1.c49448p-7f, 0x1.54d5b2p-7f, -0x1.2b83dcp-8f, -0x1.a7647ap-4f, 0x1.82b0dap-3f, 0x1.aa40ecp-5f, -0x1.a152e8p-4f, -0x1.61a436p-4f, 0x1.7d88b2p-3f, 0x1.05dc64p-12f, -0x1.c9c312p-21f, -0x1.08875ep-20f, }, 0x1.b0747bac1a1b5p+10, 0xff1b7c54615f1995ull },
    { { 0x1.efe62p-9f, -0x1.3f0c88p-7f, -0x1.9adbecp-5f, -0x1.d5f348p-7f, -0x1.845cd6p-7f, 0x1.43f07p-3f, 0x1.0e15cap-3f, -0x1.566c1ep-5f, 0x1.8f1e82p-6f, 0x1.e570fep-17f, -0x1.95a2ep-9f, -0x1.1cf164p-11f, }, { -0x1.bdb944p-14f, -0x1.3ab4d6p-8f, 0x1.6ccda6p-5f, -0x1.433178p-6f, 0x1.03dea2p-6f, -0x1.3e62cp-4f, -0x1.802dfcp-6f, 0x1.57555p-3f, 0x1.366bb8p-6f, 0x1.6cbda4p-14f, -0x1.07a462p-9f, 0x1.5834a6p-9f, }, 0x1.e52f0572f670fp+9, 0xe8aa4a753d1ac1b9ull },
    { { -0x1.6244bep-8f, 0x1.0e6a18p-11f, 0x1.c78542p-6f, 0x1.4444c8p-5f, -0x1.1ec192p-3f, -0x1.cf77cep-3f, 0x1.0ba83ep-4f, -0x1.0dfe7ep-3f, 0x1.9d069ep-3f, -0x1.f985e2p-14f, -0x1.09119cp-10f, -0x1.323fa2p-9f, }, { 0x1.5a2e42p-10f, 0x1.22795ap-6f, 0x1.d8aafcp-5f, -0x1.2facccp-4f, -0x1.567932p-5f, -0x1.db2802p-3f, -0x1.08a408p-6f, 0x1.8c958p-4f, 0x1.47a5c8p-4f, -0x1.642308p-13f, 0x1.948ecep-9f, -0x1.605e44p-8f, }, 0x1.61fd437733708p+9, 0x8aab91b7fe98a08cull },
    { { 0x1.95a5acp-8f, 0x1.461996p-6f, -0x1.e6dd38p-6f, -0x1.49cbf2p-3f, -0x1.1bcb76p-4f, 0x1.57ed26p-3f, 0x1.1fdc26p-5f, 0x1.930abp-4f, -0x1.a88accp-4f, 0x1.928736p-13f, 0x1.a4dcbcp-23f, -0x1.d91a24p-24f, }, { 0x1.a5dec6p-9f, -0x1.258a12p-5f, -0x1.740c94p-7f, -0x1.23ab3ep-6f, 0x1.3e415ep-5f, -0x1.cd56ecp-5f, -0x1.9cd63p-3f, -0x1.21a2cp-4f, -0x1.293b36p-3f, -0x1.c084bcp-17f, 0x1.317f78p-24f, 0x1.2a7f8ep-25f, }, 0x1.f4efe3f6efb51p+8, 0xada129f5bbe6bae8ull },
    { { -0x1.c6a52p-8f, -0x1.0cd7bap-6f, -0x1.01bffp-7f, -0x1.81bccep-4f, 0x1.ed1066p-7f, 0x1.0accaep-3f, -0x1.526428p-7f, -0x1.e9199p-6f, 0x1.249b2ep-4f, 0x1.55e0fp-13f, -0x1.6a0906p-21f, -0x1.41d5dcp-32f, }, { 0x1.60d22ap-10f, -0x1.a2e52p-7f, -0x1.ddf716p-9f, 0x1.205f26p-5f, 0x1.a51c48p-5f, 0x1.02f7fcp-6f, -0x1.a18292p-5f, 0x1.217686p-4f, -0x1.38bb62p-4f, 0x1.a512a8p-16f, 0x0p+0f, 0x1.a7d94p-106f, }, 0x1.aa7544d478efdp+8, 0xcbf11909d2643791ull },
    { { 0x1.b7c5f4p-10f, 0x1.3ab908p-7f, -0x1.70dd8cp-6f, 0x1.e77178p-5f, -0x1.c83fd8p-5f, -0x1.031a44p-4f, -0x1.13964p-4f, 0x1.6de8dep-4f, -0x1.328cb4p-4f, 0x1.a318acp-14f, -0x1.be7a08p-27f, 0x1.3f178ep-27f, }, { -0x1.16cd6p-9f, 0x1.9563fap-5f, 0x1.23bcf6p-6f, 0x1.21d5a6p-3f, 0x1.479066p-5f, -0x1.2079f4p-3f, 0x1.e3040ep-6f, 0x1.5d6c4ap-3f, 0x1.d88d7ep-8f, -0x1.74994cp-14f, -0x1.2582dap-25f, -0x1.251dd6p-28f, }, 0x1.54005f06960eap+9, 0x9368380018738cefull },
    { { -0x1.f1a4b8p-10f, 0x1.8631b4p-7f, 0x1.68e294p-5f, 0x1.95483p-6f, -0x1.8d0d82p-8f, -0x1.0ddacap-4f, -0x1.e86ea4p-6f, 0x1.e54092p-8f, 0x1.983286p-6f, 0x1.35a692p-16f, 0x0p+0f, 0x0p+0f, }, { 0x1.76a25ep-11f, -0x1.254f92p-8f, -0x1.a53f34p-8f, 0x1.c1f4fp-5f, 0x1.1ee2b6p-3f, -0x1.901efcp-4f, -0x1.972beap-3f, -0x1.42349p-6f, -0x1.856666p-4f, -0x1.62a932p-12f, 0x0p+0f, 0x0p+0f, }, 0x1.4e7d258ae4957p+9, 0xacfba6ebc939deccull },
    { { 0x0p+0f, 0x1.212c88p-13f, -0x1.31bd6p-8f, -0x1.e2913ep-6f, 0x1.27cd98p-5f, 0x1.c62f2p-4f, -0x1.3210f4p-9f, 0x1.0057f6p-4f, -0x1.931feep-5f, 0x1.7f279cp-10f, -0x1.e885eap-17f, -0x1.acbadap-20f, }, { 0x0p+0f, -0x1.3ee416p-8f, -0x1.fe1554p-11f, 0x1.70e88ap-6f, 0x1.58a4e8p-9f, 0x1.28bcd2p-4f, -0x1.977dfp-5f, 0x1.1071e8p-4f, 0x1.8e0e1cp-4f, -0x1.ed6954p-15f, 0x1.388d3ap-20f, -0x1.3a05d6p-19f, }, 0x1.09a14b3a6ea1cp+8, 0xa819fb03a9d7f8c9ull },
    { { 0x0p+0f, -0x1.c709cp-11f, -0x1.683a84p-9f, 0x1.e8c798p-6f, 0x1.326286p-7f, -0x1.056c74p-4f, 0x1.6555aep-5f, -0x1.a4902cp-4f, 0x1.166dbp-6f, 0x1.d72c9p-10f, -0x1.08875ep-16f, -0x1.08875ep-18f, }, { 0x0p+0f, 0x1.e17fd4p-9f, -0x1.c9673ep-7f, 0x1.245f06p-6f, -0x1.0ef072p-9f, -0x1.5eb574p-5f, -0x1.1bcb38p-6f, -0x1.10aea4p-3f, -0x1.72beb8p-5f, 0x1.def3eap-13f, -0x1.1635cap-20f, -0x1.0887p-20f, }, 0x1.c6cf0d78fecdap+7, 0x510c792f39e5be2cull },
};
} // namespace

// Walks the table in its recorded order and keeps going after a failure, so that one run reports
// each mode that changed.
TEST (FxSpaceReverbGolden, OutputIsBitIdenticalToTheRecordedRenders)
{
    std::string table;
    bool same = true;
    for (int mode = 0; mode < 6; ++mode)
        for (int v = 0; v < 2; ++v)
        {
            // v stands for vintage 0 or 3, the lowest and highest of the settings.
            const auto f = renderFingerprint (mode, v * 3);
            // Two rows per mode: mode 4 with v = 1 is row 9.
            const auto& g = golden[mode * 2 + v];
            // Matching rows are collected too, so that the printed table can replace the old one
            // as a whole.
            table += "    " + literal (f) + ",\n";
            // The hash is taken over the bits, so it also tells 0.0 from -0.0, which the probe
            // comparisons below treat as equal.
            bool match = f.hash == g.hash && f.sumSquares == g.sumSquares;
            for (int p = 0; p < probes; ++p)
            {
                EXPECT_EQ (f.left[p], g.left[p]) << "mode " << mode << " vintage " << v * 3 << " probe " << p;
                EXPECT_EQ (f.right[p], g.right[p]) << "mode " << mode << " vintage " << v * 3 << " probe " << p;
            }
            EXPECT_EQ (f.sumSquares, g.sumSquares) << "mode " << mode << " vintage " << v * 3;
            EXPECT_EQ (f.hash, g.hash) << "mode " << mode << " vintage " << v * 3;
            same = same && match;
        }
    // Printed only after a mismatch, to keep passing runs quiet.
    if (! same)
        std::printf ("Rendered fingerprints:\n%s", table.c_str());
}
