#include "engine/Kernels.h"
#include "engine/SineTable.h"
#include "engine/Synth.h"
#include "engine/SynthTables.h"
#include "engine/SynthSlices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace mlx;

namespace
{
constexpr int voicesPerScene = 16;
constexpr float rate = 48000.0f;

std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// Every per-voice value the packs carry from one render to the next.
std::vector<std::uint32_t> carriedState (const Synth::Voice& v)
{
    std::vector<std::uint32_t> s;
    for (float x : { v.phase1, v.phase2, v.subPhase1, v.subPhase2, v.modPhase1, v.modPhase2, v.lfoPhase, v.fmEnv,
                     v.tineEnv, v.percEnv, v.clickEnv, v.acidHpState[0], v.acidHpState[1], v.fatLow[0], v.fatLow[1] })
        s.push_back (bitsOf (x));
    s.push_back (v.noiseState);
    for (const auto& channel : v.ladderState)
        for (float x : channel)
            s.push_back (bitsOf (x));
    for (const auto* states : { &v.vintageState, &v.svfState })
        for (const auto& channel : *states)
            for (const auto& stage : channel)
                for (float x : stage)
                    s.push_back (bitsOf (x));
    for (const auto& f : v.formantState)
        for (float x : f)
            s.push_back (bitsOf (x));
    return s;
}

SynthCallValues callValues (int character, int type, bool noise)
{
    SynthCallValues cv {};
    cv.sine = sineTable().data();
    cv.sr = rate;
    cv.halfRate = 0.45f * rate;
    cv.color = 0.6f;
    cv.mixSide = 0.7f;
    cv.mixScale = 1.0f / 1.7f;
    cv.noise = noise ? 0.1f : 0.0f;
    for (int k = 0; k < 7; ++k)
        cv.organLevels[k] = 0.1f + 0.05f * (float) k;
    cv.keysIndexCoef = 1.0f - std::exp (-1.0f / (0.45f * rate));
    cv.keysTineCoef = std::exp (-1.0f / (0.035f * rate));
    cv.glassIndexCoef = 1.0f - std::exp (-1.0f / (1.2f * rate));
    cv.percCoef = std::exp (-1.0f / (0.18f * rate));
    cv.clickCoef = std::exp (-1.0f / (0.003f * rate));
    cv.keysIndexScale = 2.2f;
    cv.glassIndexScale = 1.7f;
    cv.fatCoef = 1.0f - std::exp (-2.0f * (float) M_PI * 150.0f / rate);
    cv.lfoStep = 1.0f / rate;
    cv.filter = filters::makeFilterSetup (type, character, 0.85f, false);
    const float formantHz[3] { 600.0f, 1200.0f, 2500.0f }, damping[3] { 0.2f, 0.125f, 0.09f };
    for (int n = 0; n < 3; ++n)
    {
        cv.formant[n] = filters::SvfCoefficients::make (std::tan ((float) M_PI * formantHz[n] / rate), damping[n]);
        cv.formantScale[n] = 3.0f * damping[n];
    }
    return cv;
}

// Sixteen voices at their own pitches, cutoffs and phases, over three slices: strummed
// starts in the first, some voices stopping in the last, a short last slice, and
// (sparse) voices missing so that packs have empty lanes.
struct Scene
{
    Synth::Voice voices[voicesPerScene];
    VoiceSlice slices[voicesPerScene];

    Scene()
    {
        for (int k = 0; k < voicesPerScene; ++k)
        {
            auto& v = voices[k];
            const float x = (float) k / voicesPerScene;
            v.phase1 = x;
            v.phase2 = 1.0f - x * 0.9f;
            v.subPhase1 = 0.5f * x;
            v.subPhase2 = 0.3f;
            v.modPhase1 = 0.7f * x;
            v.modPhase2 = 0.1f;
            v.lfoPhase = 0.25f * x;
            v.lfoRate = 0.4f + x;
            v.velocity = 0.3f + 0.7f * x;
            v.fmEnv = 1.0f;
            v.tineEnv = 1.0f;
            v.percEnv = 1.0f;
            v.clickEnv = 1.0f;
            v.acidHpCoef = 0.004f;
            v.noiseState = 0x9e3779b9u * (std::uint32_t) (k + 1);
        }
    }

    // from and to of voice k in slice number s of count samples; from == to leaves it out.
    static void span (int k, int s, int count, bool sparse, int& from, int& to)
    {
        from = s == 0 ? (k * 11) % 45 : 0;
        to = s == 2 && k % 3 == 1 ? std::min (count, 5 + 2 * k) : count;
        if (sparse && k % 4 == 2)
            from = to = 0;
    }

    void prepare (int s, int count, bool sparse, const SynthCallValues& cv)
    {
        for (int k = 0; k < voicesPerScene; ++k)
        {
            auto& sl = slices[k];
            sl.voice = &voices[k];
            sl.setup = &cv.filter;
            span (k, s, count, sparse, sl.from, sl.to);
            for (int i = 0; i < Synth::maxSlice; ++i)
                sl.amp[i] = 0.2f + 0.01f * (float) ((i + 3 * k) % 7); // as an envelope would leave it
            voices[k].panLeft = 1.1f - 0.05f * (float) k;
            voices[k].panRight = 0.4f + 0.05f * (float) k;
            voices[k].echoSend = 0.3f;
            voices[k].spaceSend = 1.7f;
            for (int at = sl.from, b = 0; at < sl.to; at += synthControlBlock, ++b)
            {
                const float f1 = 55.0f * std::exp2 ((float) k * 0.45f) * (1.0f + 0.01f * (float) (b + s));
                const float f2 = f1 * 1.004f;
                sl.sources[b] = { f1, f2 };

                const float cutHz = std::min (80.0f * std::exp2 ((float) ((k * 5 + b * 3 + s) % 16) * 0.5f), 20000.0f);
                const float g = std::tan ((float) M_PI * cutHz / rate);
                sl.filterG[b] = g; // the packs make the filter coefficients from it
            }
        }
    }

    // The sounding slices through one copy of the kernels, mixed into the outputs.
    void render (const Kernels& kernels, int count, int source, bool fat, const SynthCallValues& cv)
    {
        for (auto& channel : out)
            std::fill (std::begin (channel), std::end (channel), 0.0f);
        float* const channels[6] { out[0], out[1], out[2], out[3], out[4], out[5] };
        kernels.renderVoices (slices, voicesPerScene, count, source, cv, fat, channels);
    }

    float out[6][Synth::maxSlice] {};
};

// Mismatching samples and voice states of b against a after this slice.
int differences (const Scene& a, const Scene& b)
{
    int diffs = 0;
    for (int k = 0; k < voicesPerScene; ++k)
    {
        const auto& x = a.slices[k];
        const auto& y = b.slices[k];
        for (int i = x.from; i < x.to; ++i)
            diffs += (bitsOf (x.left[i]) != bitsOf (y.left[i])) + (bitsOf (x.right[i]) != bitsOf (y.right[i]));
        diffs += carriedState (a.voices[k]) != carriedState (b.voices[k]) ? 1 : 0;
    }
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < Synth::maxSlice; ++i)
            diffs += bitsOf (a.out[c][i]) != bitsOf (b.out[c][i]) ? 1 : 0;
    return diffs;
}

double energy (const Scene& s)
{
    double e = 0.0;
    for (const auto& sl : s.slices)
        for (int i = sl.from; i < sl.to; ++i)
            e += (double) sl.left[i] * sl.left[i] + (double) sl.right[i] * sl.right[i];
    return e;
}
} // namespace

// The same voices through the baseline's four-lane packs and through every other copy
// of the kernels this processor runs (eight-lane packs with AVX2, the portable four-lane
// forms): every sample, every carried state and the mix must match bit for bit, over
// every source, character and type, FAT and noise on and off, strummed starts, early
// stops and empty lanes.
TEST (SynthPackWidth, EveryKernelCopyMatchesTheBaselineBitForBit)
{
    sineTable();
    const int counts[3] { 64, 64, 37 };
    int compared = 0;
    for (const auto level : { simd::Level::avx2, simd::Level::portable })
    {
        if (! simd::runs (level))
            continue;
        ++compared;
        const Kernels& other = kernelsFor (level);
        for (int source = 0; source <= SynthSettings::vox; ++source)
            for (int character = 0; character < 4; ++character)
                for (int type = 0; type < 4; ++type)
                    for (int variant = 0; variant < 4; ++variant)
                    {
                        const bool fat = (variant & 1) != 0, noise = (variant & 2) != 0;
                        // Sparse scenes alternate so both pack layouts see empty lanes.
                        const bool sparse = (source + character + type + variant) % 2 == 1;
                        const SynthCallValues cv = callValues (character, type, noise);
                        auto base = std::make_unique<Scene>();
                        auto wide = std::make_unique<Scene>();
                        int diffs = 0;
                        double sound = 0.0;
                        for (int s = 0; s < 3; ++s)
                        {
                            base->prepare (s, counts[s], sparse, cv);
                            wide->prepare (s, counts[s], sparse, cv);
                            base->render (kernelsFor (simd::Level::baseline), counts[s], source, fat, cv);
                            wide->render (other, counts[s], source, fat, cv);
                            diffs += differences (*base, *wide);
                            sound += energy (*base);
                        }
                        const std::string where = std::string (simd::nameOf (level)) + " source "
                                                  + std::to_string (source) + " character " + std::to_string (character)
                                                  + " type " + std::to_string (type) + " fat " + std::to_string (fat)
                                                  + " noise " + std::to_string (noise);
                        EXPECT_EQ (diffs, 0) << where;
                        EXPECT_GT (sound, 1e-3) << where;
                        EXPECT_TRUE (std::isfinite (sound)) << where;
                    }
    }
    if (compared == 0)
        GTEST_SKIP() << "no other copy of the kernels runs here";
}
