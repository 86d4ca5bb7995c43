#include "engine/kernels/EntryPoints.h"
#include "engine/kernels/SynthEnvelopeSteps.h"
#include "engine/kernels/VoicePack.h"

#include <type_traits>

// The synth's vector kernels, compiled once per instruction set (engine/simd/Target.h).
namespace mlx
{
inline namespace MLX_TARGET
{
namespace
{
// A batch is two packs sharing the filter loop, which keeps twice as many of the
// filters' dependent chains in flight: sixteen voices in eight-lane packs with AVX2,
// eight in four-lane packs otherwise.
using BatchLanes = simd::WideLanes;
constexpr int batchPacks = 2;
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

// Voices sounding over the same samples go into the six outputs together, up to this
// many: each output is loaded and stored once per run of voices instead of once per
// voice, and still gets its voices added in voice order.
constexpr int mixRun = 4;

// A run of voices (all sounding over [i, to)) into the outputs, V::lanes samples at a
// time from i on, each sample with the same operations as each voice on its own.
template <class V>
void mixVoices (const VoiceSlice* const* run, int n, int& i, int to, float* const* out) noexcept
{
    using L = simd::Lanes<V>;
    V pl[mixRun], pr[mixRun], es[mixRun], ss[mixRun];
    for (int k = 0; k < n; ++k)
    {
        const auto& v = *run[k]->voice;
        pl[k] = L::fill (v.panLeft);
        pr[k] = L::fill (v.panRight);
        es[k] = L::fill (v.echoSend);
        ss[k] = L::fill (v.spaceSend);
    }
    constexpr int outputs = 6;
    constexpr int step = L::count;
    for (; i + step <= to; i += step)
    {
        V o[outputs];
        for (int c = 0; c < outputs; ++c)
            o[c] = L::loadUnaligned (out[c] + i);
        for (int k = 0; k < n; ++k)
        {
            const VoiceSlice& sl = *run[k];
            const V amp = L::loadUnaligned (sl.amp + i);
            const V l = L::loadUnaligned (sl.left + i) * amp * pl[k];
            const V r = L::loadUnaligned (sl.right + i) * amp * pr[k];
            o[0] = o[0] + l;
            o[1] = o[1] + r;
            o[2] = o[2] + l * es[k];
            o[3] = o[3] + r * es[k];
            o[4] = o[4] + l * ss[k];
            o[5] = o[5] + r * ss[k];
        }
        for (int c = 0; c < outputs; ++c)
        {
            if constexpr (std::is_same_v<V, float>)
                out[c][i] = o[c];
            else
                o[c].storeUnaligned (out[c] + i);
        }
    }
}
} // namespace

void renderVoices (VoiceSlice* slices, int used, int count, int source, const SynthCallValues& cv, bool fat,
                   float* const* out) noexcept
{
    const filters::FilterSetup* const setups[2] { &cv.filter, &cv.lowRootFilter };
    for (const auto* setup : setups)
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
                simd::fillN (batch, batchSize, static_cast<VoiceSlice*> (nullptr));
                inBatch = 0;
            }
        }
        if (inBatch > 0)
            renderBatch (batch, inBatch, count, source, *setup, fat, cv);
    }

    for (int k = 0; k < used;)
    {
        const int from = slices[k].from, to = slices[k].to;
        const VoiceSlice* run[mixRun];
        int n = 0;
        while (k < used && n < mixRun && slices[k].from == from && slices[k].to == to)
            run[n++] = &slices[k++];
        int i = from;
#if defined(MLX_TARGET_AVX2)
        mixVoices<simd::F8> (run, n, i, to, out);
#endif
        mixVoices<simd::F4> (run, n, i, to, out);
        mixVoices<float> (run, n, i, to, out);
    }
}

void runEnvelopes (EnvelopeRun* runs, int n, const EnvelopeSteps& steps) noexcept
{
    using EnvelopeLanes = simd::WideLanes;
    for (int k = 0; k < n; k += EnvelopeLanes::lanes)
        runEnvelopeLanes<EnvelopeLanes> (runs + k, simd::smaller (EnvelopeLanes::lanes, n - k), steps);
}
} // namespace MLX_TARGET
} // namespace mlx
