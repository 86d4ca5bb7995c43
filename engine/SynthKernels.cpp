#include "engine/Kernels.h"
#include "engine/SynthEnvelopeSteps.h"
#include "engine/SynthVoicePack.h"

#include <algorithm>

// The synth's vector kernels, compiled once per instruction set (engine/simd/Target.h).
namespace mlx::MLX_TARGET
{
namespace
{
// A batch is eight voices: one eight-lane pack with AVX2 (two side by side in the
// filters measured no faster), else two four-lane packs sharing the filter loop.
#if defined(MLX_TARGET_AVX2)
using BatchLanes = simd::F8;
constexpr int batchPacks = 1;
#else
using BatchLanes = simd::F4;
constexpr int batchPacks = 2;
#endif
constexpr int batchSize = batchPacks * BatchLanes::lanes;

void renderBatch (VoiceSlice* const* batch, int inBatch, int count, int source, const filters::FilterSetup& setup,
                  bool fat, const SynthCallValues& cv) noexcept
{
    if (inBatch > 4 || BatchLanes::lanes == 4)
        renderPacks<BatchLanes> (batch, (inBatch + BatchLanes::lanes - 1) / BatchLanes::lanes, count, source, setup,
                                 fat, cv);
    else // a few voices cost less in four lanes than in eight
        renderPacks<simd::F4> (batch, 1, count, source, setup, fat, cv);
}

// One voice's slice into the six outputs, V::lanes samples at a time from i on, each
// sample with the same operations as on its own.
template <class V>
void mixVoice (const VoiceSlice& sl, int& i, float* const* out) noexcept
{
    const auto& v = *sl.voice;
    const V pl = simd::Lanes<V>::fill (v.panLeft), pr = simd::Lanes<V>::fill (v.panRight);
    const V es = simd::Lanes<V>::fill (v.echoSend), ss = simd::Lanes<V>::fill (v.spaceSend);
    auto load = [] (const float* p) noexcept {
        if constexpr (std::is_same_v<V, float>)
            return *p;
        else
            return V::loadUnaligned (p);
    };
    auto add = [&load] (float* o, V x) noexcept {
        if constexpr (std::is_same_v<V, float>)
            *o += x;
        else
            (load (o) + x).storeUnaligned (o);
    };
    constexpr int step = simd::Lanes<V>::count;
    for (; i + step <= sl.to; i += step)
    {
        const V amp = load (sl.amp + i);
        const V l = load (sl.left + i) * amp * pl;
        const V r = load (sl.right + i) * amp * pr;
        add (out[0] + i, l);
        add (out[1] + i, r);
        add (out[2] + i, l * es);
        add (out[3] + i, r * es);
        add (out[4] + i, l * ss);
        add (out[5] + i, r * ss);
    }
}
} // namespace

void renderVoices (VoiceSlice* slices, int used, int count, int source, const SynthCallValues& cv, bool fat,
                   float* const* out) noexcept
{
    for (const auto* setup : { &cv.filter, &cv.lowRootFilter })
    {
        if (setup == &cv.lowRootFilter && cv.lowRootFilter.type == cv.filter.type)
            break; // one setup served both
        VoiceSlice* batch[batchSize] {};
        int inBatch = 0;
        for (int k = 0; k < used; ++k)
        {
            if (slices[k].setup->type != setup->type || slices[k].to == slices[k].from)
                continue;
            batch[inBatch++] = &slices[k];
            if (inBatch == batchSize)
            {
                renderBatch (batch, inBatch, count, source, *setup, fat, cv);
                std::fill (batch, batch + batchSize, nullptr);
                inBatch = 0;
            }
        }
        if (inBatch > 0)
            renderBatch (batch, inBatch, count, source, *setup, fat, cv);
    }

    for (int k = 0; k < used; ++k)
    {
        const VoiceSlice& sl = slices[k];
        int i = sl.from;
#if defined(MLX_TARGET_AVX2)
        mixVoice<simd::F8> (sl, i, out);
#endif
        mixVoice<simd::F4> (sl, i, out);
        mixVoice<float> (sl, i, out);
    }
}

void runEnvelopes (EnvelopeRun* runs, int n, const EnvelopeSteps& steps) noexcept
{
#if defined(MLX_TARGET_AVX2)
    using EnvelopeLanes = simd::F8;
#else
    using EnvelopeLanes = simd::F4;
#endif
    for (int k = 0; k < n; k += EnvelopeLanes::lanes)
        runEnvelopeLanes<EnvelopeLanes> (runs + k, std::min (EnvelopeLanes::lanes, n - k), steps);
}
} // namespace mlx::MLX_TARGET
