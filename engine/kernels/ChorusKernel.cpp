#include "engine/Chorus.h"
#include "engine/kernels/EntryPoints.h"
#include "engine/simd/Spans.h"

// The chorus over a chunk, compiled once per instruction set. In batches: the glides and
// the sweep give each sample its read distances; the batch goes into the lines at once
// (while no read reaches back past it) and is read back in lanes; only the tone poles
// run sample by sample; the saturation and the mix go across the samples in lanes.
namespace mlx::fx
{
inline namespace MLX_TARGET
{
namespace
{
using namespace simd;

// The wet signal is saturated at 1.3 times its level and the mix keeps the level:
// (dry + mix x wet) / (1 + 0.45 mix).
constexpr float chorusDrive = 1.3f, chorusWetLoss = 0.45f;
constexpr int batch = 64;

struct Line
{
    float* data;
    int mask;
    int write;

    // x at the write position (and in the repeated start), then on by one.
    MLX_FORCE_INLINE void put (float x) noexcept
    {
        data[write] = x;
        if (write < 3)
            data[mask + 1 + write] = x;
        write = (write + 1) & mask;
    }

    // n samples at once.
    MLX_FORCE_INLINE void putAll (const float* x, int n) noexcept
    {
        for (int done = 0; done < n;)
        {
            const int run = n - done < mask + 1 - write ? n - done : mask + 1 - write;
            copy (x + done, data + write, run);
            write = (write + run) & mask;
            done += run;
        }
        for (int j = 0; j < 3; ++j)
            data[mask + 1 + j] = data[j];
    }

    // Catmull-Rom d samples behind the newest sample, where `after` is the write position
    // just after it; lane k reads behind after + k.
    template <class V>
    MLX_FORCE_INLINE V readBehind (int after, V d) const noexcept
    {
        alignas (32) std::int32_t whole[Lanes<V>::slots];
        const auto i = truncate (d);
        Lanes<V>::storeInt (i, whole);
        const float* at[Lanes<V>::slots];
        for (int k = 0; k < Lanes<V>::count; ++k)
            at[k] = data + ((after + k - 3 - whole[k]) & mask);
        V q[4];
        loadQuads (at, q); // the oldest of the four first
        return catmullRom (q[3], q[2], q[1], q[0], d - toFloat (i));
    }
};

// As jlimit (lo, hi, v).
template <class V>
MLX_FORCE_INLINE V limit (float lo, float hi, V v) noexcept
{
    using L = Lanes<V>;
    return select (lessThan (v, L::fill (lo)), L::fill (lo), select (lessThan (L::fill (hi), v), L::fill (hi), v));
}

// True when a glide `x += (target - x) * k` leaves x exactly as it is.
MLX_FORCE_INLINE bool glideSettled (float x, float target, float k) noexcept
{
    return bitsOf (x + (target - x) * k) == bitsOf (x);
}

struct Batch
{
    float distL[batch], distR[batch], mixes[batch];
    float wetL[batch], wetR[batch];
};
} // namespace

void runChorus (ChorusState& s, const ChorusChunk& c, float* left, float* right, int numSamples) noexcept
{
    Line lineL { s.lineLeft, s.leftMask, s.leftWrite };
    Line lineR { s.lineRight, s.rightMask, s.rightWrite };
    const int longest = (s.leftMask > s.rightMask ? s.leftMask : s.rightMask) + 1;
    const bool inputSilent = allZero (left, numSamples) && allZero (right, numSamples);
    s.rested = false;
    const auto finish = [&] (bool heardNothing) MLX_INLINE_LAMBDA {
        s.leftWrite = lineL.write;
        s.rightWrite = lineR.write;
        s.silentRun = heardNothing ? (s.silentRun + numSamples < longest ? s.silentRun + numSamples : longest) : 0;
    };

    if (c.target[3] == 0.0f && s.current[3] < 0.0001f)
    {
        s.current[3] = 0.0f;
        lineL.putAll (left, numSamples);
        lineR.putAll (right, numSamples);
        finish (inputSilent);
        return;
    }

    const float maxL = (float) (s.leftMask - 6);
    const float maxR = (float) (s.rightMask - 6);
    float cur[4] { s.current[0], s.current[1], s.current[2], s.current[3] };
    float ph = s.phase;
    bool settled = true;
    for (int j = 0; j < 4; ++j)
        settled = settled && glideSettled (cur[j], c.target[j], c.kSet);
    const float step = cur[2] / c.sr; // while settled

    // Glides and sweep of one sample.
    const auto control = [&] (float& distL, float& distR, float& mix) MLX_INLINE_LAMBDA {
        for (int j = 0; j < 4; ++j)
            cur[j] += (c.target[j] - cur[j]) * c.kSet;
        ph += cur[2] / c.sr;
        if (ph >= 1.0f)
            ph -= 1.0f;
        const float tri = 1.0f - 4.0f * absOf (ph - 0.5f);
        // The right line sweeps against the left.
        distL = limit (1.0f, maxL, (cur[0] + tri * cur[1]) * c.k);
        distR = limit (1.0f, maxR, (cur[0] - tri * cur[1]) * c.k);
        mix = cur[3];
    };

    // Silence in and only zeros in the lines: the wet reads are +0. Once the glides have
    // settled and the tone poles no longer move on that (at zero, or stuck where flushed
    // denormals stop their decay), every sample mixes the same wet value into its input,
    // and only the sweep and the write positions move on.
    const auto stuck = [&] (float s1, float s2) MLX_INLINE_LAMBDA {
        return glideSettled (s1, 0.0f, c.kTone) && glideSettled (s2, s1, c.kTone);
    };
    if (settled && inputSilent && s.silentRun >= longest && stuck (s.tone[0], s.tone[1]) && stuck (s.tone[2], s.tone[3]))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            ph += step;
            if (ph >= 1.0f)
                ph -= 1.0f;
        }
        lineL.putAll (left, numSamples);
        lineR.putAll (right, numSamples);
        const float mix = cur[3];
        const float norm = 1.0f + chorusWetLoss * mix;
        const float wetL = mix * (saturate (chorusDrive * s.tone[1]) / chorusDrive);
        const float wetR = mix * (saturate (chorusDrive * s.tone[3]) / chorusDrive);
        acrossSamples (numSamples, [&] (int i, auto lanes) MLX_INLINE_LAMBDA {
            using L = Lanes<decltype (lanes)>;
            L::storeUnaligned ((L::loadUnaligned (left + i) + L::fill (wetL)) / L::fill (norm), left + i);
            L::storeUnaligned ((L::loadUnaligned (right + i) + L::fill (wetR)) / L::fill (norm), right + i);
        });
        s.phase = ph;
        s.rested = true;
        finish (true);
        return;
    }

    float stage1L = s.tone[0], stage2L = s.tone[1], stage1R = s.tone[2], stage2R = s.tone[3];
    Batch b;
    for (int start = 0; start < numSamples; start += batch)
    {
        const int n = numSamples - start < batch ? numSamples - start : batch;
        float* const outL = left + start;
        float* const outR = right + start;

        if (settled)
        {
            float phases[batch];
            for (int i = 0; i < n; ++i)
            {
                ph += step;
                if (ph >= 1.0f)
                    ph -= 1.0f;
                phases[i] = ph;
            }
            acrossSamples (n, [&] (int i, auto lanes) MLX_INLINE_LAMBDA {
                using L = Lanes<decltype (lanes)>;
                const auto tri = 1.0f - 4.0f * absOf (L::loadUnaligned (phases + i) - 0.5f);
                L::storeUnaligned (limit (1.0f, maxL, (L::fill (cur[0]) + tri * cur[1]) * c.k), b.distL + i);
                L::storeUnaligned (limit (1.0f, maxR, (L::fill (cur[0]) - tri * cur[1]) * c.k), b.distR + i);
                L::storeUnaligned (L::fill (cur[3]), b.mixes + i);
            });
        }
        else
        {
            for (int i = 0; i < n; ++i)
                control (b.distL[i], b.distR[i], b.mixes[i]);
        }

        // The batch goes in first while every read stays behind what it overwrites.
        float farthestL = 0.0f, farthestR = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            farthestL = maxOf (farthestL, b.distL[i]);
            farthestR = maxOf (farthestR, b.distR[i]);
        }
        if (farthestL <= (float) (s.leftMask - 1 - n) && farthestR <= (float) (s.rightMask - 1 - n))
        {
            const int afterL = lineL.write + 1, afterR = lineR.write + 1;
            lineL.putAll (outL, n);
            lineR.putAll (outR, n);
            acrossSamples (n, [&] (int i, auto lanes) MLX_INLINE_LAMBDA {
                using L = Lanes<decltype (lanes)>;
                L::storeUnaligned (lineL.readBehind (afterL + i, L::loadUnaligned (b.distL + i)), b.wetL + i);
                L::storeUnaligned (lineR.readBehind (afterR + i, L::loadUnaligned (b.distR + i)), b.wetR + i);
            });
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                lineL.put (outL[i]);
                lineR.put (outR[i]);
                b.wetL[i] = lineL.readBehind (lineL.write, b.distL[i]);
                b.wetR[i] = lineR.readBehind (lineR.write, b.distR[i]);
            }
        }

        // The wet lines darkened by two poles...
        for (int i = 0; i < n; ++i)
        {
            stage1L = stage1L + (b.wetL[i] - stage1L) * c.kTone;
            stage2L = stage2L + (stage1L - stage2L) * c.kTone;
            stage1R = stage1R + (b.wetR[i] - stage1R) * c.kTone;
            stage2R = stage2R + (stage1R - stage2R) * c.kTone;
            b.wetL[i] = stage2L;
            b.wetR[i] = stage2R;
        }

        // ...gently saturated and mixed with the dry pair.
        acrossSamples (n, [&] (int i, auto lanes) MLX_INLINE_LAMBDA {
            using L = Lanes<decltype (lanes)>;
            const auto mix = L::loadUnaligned (b.mixes + i);
            const auto norm = L::fill (1.0f) + L::fill (chorusWetLoss) * mix;
            const auto wetL = saturate (L::fill (chorusDrive) * L::loadUnaligned (b.wetL + i)) / L::fill (chorusDrive);
            const auto wetR = saturate (L::fill (chorusDrive) * L::loadUnaligned (b.wetR + i)) / L::fill (chorusDrive);
            L::storeUnaligned ((L::loadUnaligned (outL + i) + mix * wetL) / norm, outL + i);
            L::storeUnaligned ((L::loadUnaligned (outR + i) + mix * wetR) / norm, outR + i);
        });
    }
    s.tone[0] = stage1L;
    s.tone[1] = stage2L;
    s.tone[2] = stage1R;
    s.tone[3] = stage2R;
    for (int j = 0; j < 4; ++j)
        s.current[j] = cur[j];
    s.phase = ph;
    finish (inputSilent);
}
} // namespace MLX_TARGET
} // namespace mlx::fx
