#include "engine/SynthEnvelope.h"

#include <algorithm>

#if defined(__AVX2__)
 #include <immintrin.h>
#endif

namespace mlx
{
void runEnvelope (EnvelopeRun& r, const EnvelopeSteps& c) noexcept
{
    auto& v = *r.voice;
    r.to = r.from;
    r.blocks = 0;
    r.releasedAt = -1;
    float level = v.level, filterEnv = v.filterEnv, filterAttack = v.filterAttack;
    int stage = v.stage, gate = v.gate;
    for (int blockStart = r.from, block = 0; blockStart < r.count && v.active;
         blockStart += synthControlBlock, ++block)
    {
        r.filterEnvAt[block] = filterEnv;
        r.blocks = block + 1;
        const int n = std::min (synthControlBlock, r.count - blockStart);
        int sounding = n;
        for (int i = 0; i < n; ++i)
        {
            if (gate > 0 && --gate == 0 && ! v.releasing)
            {
                v.releasing = true;
                stage = Synth::releaseStage;
                r.releasedAt = blockStart + i;
            }

            if (stage == Synth::attackStage)
            {
                level += c.attackStep;
                if (level >= 1.0f)
                {
                    level = 1.0f;
                    stage = Synth::decayStage;
                }
            }
            else if (stage == Synth::decayStage)
            {
                level += (c.sustain - level) * c.decayStep;
            }
            else
            {
                level *= c.releaseCoef;
                if (level < 0.0001f)
                {
                    v.active = false;
                    sounding = i;
                    break;
                }
            }

            if (filterAttack == 1.0f)
            {
                filterEnv += c.attackStep;
                if (filterEnv >= 1.0f)
                {
                    filterEnv = 1.0f;
                    filterAttack = 0.0f;
                }
            }
            else
            {
                filterEnv *= c.filterCoef;
            }

            r.amp[blockStart + i] = level * v.gain;
        }
        r.to = blockStart + sounding;
        if (sounding == 0)
            break;
    }
    v.level = level;
    v.filterEnv = filterEnv;
    v.filterAttack = filterAttack;
    v.stage = stage;
    v.gate = gate;
}

#if defined(__AVX2__)
namespace
{
// Lane k follows run k sample by sample, every branch of runEnvelope as a lane
// select; lanes past their run's end or after their voice has ended stand still.
void runEightLanes (EnvelopeRun* runs, int n, const EnvelopeSteps& c) noexcept
{
    alignas (32) float level[8] {}, filterEnv[8] {}, filterAttack[8] {}, gain[8] {};
    alignas (32) std::int32_t stage[8] {}, gate[8] {}, releasing[8] {}, length[8] {};
    int longest = 0;
    for (int k = 0; k < n; ++k)
    {
        const auto& v = *runs[k].voice;
        level[k] = v.level;
        filterEnv[k] = v.filterEnv;
        filterAttack[k] = v.filterAttack;
        gain[k] = v.gain;
        stage[k] = v.stage;
        gate[k] = v.gate;
        releasing[k] = v.releasing ? -1 : 0;
        length[k] = runs[k].count - runs[k].from;
        longest = std::max (longest, length[k]);
        runs[k].to = runs[k].from;
        runs[k].blocks = 0;
        runs[k].releasedAt = -1;
    }

    __m256 lv = _mm256_load_ps (level), fe = _mm256_load_ps (filterEnv), fa = _mm256_load_ps (filterAttack);
    const __m256 g = _mm256_load_ps (gain);
    __m256i st = _mm256_load_si256 ((const __m256i*) stage), gt = _mm256_load_si256 ((const __m256i*) gate);
    __m256i rel = _mm256_load_si256 ((const __m256i*) releasing);
    const __m256i len = _mm256_load_si256 ((const __m256i*) length);
    __m256i ended = _mm256_setzero_si256();

    const __m256 attackStep = _mm256_set1_ps (c.attackStep), sustain = _mm256_set1_ps (c.sustain);
    const __m256 decayStep = _mm256_set1_ps (c.decayStep), releaseCoef = _mm256_set1_ps (c.releaseCoef);
    const __m256 filterCoef = _mm256_set1_ps (c.filterCoef);
    const __m256 one = _mm256_set1_ps (1.0f), zero = _mm256_setzero_ps(), floor = _mm256_set1_ps (0.0001f);
    const __m256i attackStage = _mm256_set1_epi32 (Synth::attackStage);
    const __m256i decayStage = _mm256_set1_epi32 (Synth::decayStage);
    const __m256i releaseStage = _mm256_set1_epi32 (Synth::releaseStage);
    const __m256i zeroI = _mm256_setzero_si256();

    alignas (32) float amps[Synth::maxSlice][8];
    alignas (32) float envAt[8];
    int endedAt[8];
    std::fill (endedAt, endedAt + 8, -1);
    const int live = (1 << n) - 1;

    for (int s = 0; s < longest; ++s)
    {
        const __m256i alive = _mm256_andnot_si256 (ended, _mm256_cmpgt_epi32 (len, _mm256_set1_epi32 (s)));
        const int aliveBits = _mm256_movemask_ps (_mm256_castsi256_ps (alive)) & live;
        if (aliveBits == 0)
            break;
        if (s % synthControlBlock == 0)
        {
            _mm256_store_ps (envAt, fe);
            for (int k = 0; k < n; ++k)
                if ((aliveBits >> k) & 1)
                {
                    runs[k].filterEnvAt[s / synthControlBlock] = envAt[k];
                    runs[k].blocks = s / synthControlBlock + 1;
                }
        }

        // The gate counts down; where it runs out on a held voice, the release begins.
        const __m256i counting = _mm256_and_si256 (alive, _mm256_cmpgt_epi32 (gt, zeroI));
        gt = _mm256_add_epi32 (gt, counting);
        const __m256i fire = _mm256_andnot_si256 (rel, _mm256_and_si256 (counting, _mm256_cmpeq_epi32 (gt, zeroI)));
        if (const int fired = _mm256_movemask_ps (_mm256_castsi256_ps (fire)) & live)
        {
            rel = _mm256_or_si256 (rel, fire);
            st = _mm256_blendv_epi8 (st, releaseStage, fire);
            for (int k = 0; k < n; ++k)
                if ((fired >> k) & 1)
                    runs[k].releasedAt = runs[k].from + s;
        }

        const __m256 inAttack = _mm256_castsi256_ps (_mm256_cmpeq_epi32 (st, attackStage));
        const __m256 inDecay = _mm256_castsi256_ps (_mm256_cmpeq_epi32 (st, decayStage));
        const __m256 attacked = _mm256_add_ps (lv, attackStep);
        const __m256 decayed = _mm256_add_ps (lv, _mm256_mul_ps (_mm256_sub_ps (sustain, lv), decayStep));
        const __m256 released = _mm256_mul_ps (lv, releaseCoef);
        const __m256 peaked = _mm256_and_ps (inAttack, _mm256_cmp_ps (attacked, one, _CMP_GE_OQ));
        __m256 next = _mm256_blendv_ps (_mm256_blendv_ps (released, decayed, inDecay), attacked, inAttack);
        next = _mm256_blendv_ps (next, one, peaked);
        const __m256 aliveF = _mm256_castsi256_ps (alive);
        const __m256 endNow = _mm256_and_ps (aliveF, _mm256_andnot_ps (_mm256_or_ps (inAttack, inDecay),
                                                                       _mm256_cmp_ps (released, floor, _CMP_LT_OQ)));
        lv = _mm256_blendv_ps (lv, next, aliveF);
        st = _mm256_blendv_epi8 (st, decayStage, _mm256_castps_si256 (_mm256_and_ps (peaked, aliveF)));

        // The filter envelope and the amplitude, where the voice sounds on.
        const __m256 goesOn = _mm256_andnot_ps (endNow, aliveF);
        const __m256 rising = _mm256_cmp_ps (fa, one, _CMP_EQ_OQ);
        const __m256 risen = _mm256_add_ps (fe, attackStep);
        const __m256 topped = _mm256_and_ps (rising, _mm256_cmp_ps (risen, one, _CMP_GE_OQ));
        const __m256 nextFe = _mm256_blendv_ps (_mm256_mul_ps (fe, filterCoef), _mm256_blendv_ps (risen, one, topped), rising);
        fe = _mm256_blendv_ps (fe, nextFe, goesOn);
        fa = _mm256_blendv_ps (fa, zero, _mm256_and_ps (topped, goesOn));
        _mm256_store_ps (amps[s], _mm256_mul_ps (lv, g));

        if (const int stopped = _mm256_movemask_ps (endNow) & live)
        {
            ended = _mm256_or_si256 (ended, _mm256_castps_si256 (endNow));
            for (int k = 0; k < n; ++k)
                if ((stopped >> k) & 1)
                    endedAt[k] = s;
        }
    }

    _mm256_store_ps (level, lv);
    _mm256_store_ps (filterEnv, fe);
    _mm256_store_ps (filterAttack, fa);
    _mm256_store_si256 ((__m256i*) stage, st);
    _mm256_store_si256 ((__m256i*) gate, gt);
    _mm256_store_si256 ((__m256i*) releasing, rel);
    for (int k = 0; k < n; ++k)
    {
        auto& r = runs[k];
        auto& v = *r.voice;
        const int sounded = endedAt[k] >= 0 ? endedAt[k] : length[k];
        for (int s = 0; s < sounded; ++s)
            r.amp[r.from + s] = amps[s][k];
        r.to = r.from + sounded;
        v.level = level[k];
        v.filterEnv = filterEnv[k];
        v.filterAttack = filterAttack[k];
        v.stage = stage[k];
        v.gate = gate[k];
        v.releasing = releasing[k] != 0;
        v.active = endedAt[k] < 0;
    }
}
} // namespace
#endif

void runEnvelopes (EnvelopeRun* runs, int n, const EnvelopeSteps& steps) noexcept
{
#if defined(__AVX2__)
    for (int k = 0; k < n; k += 8)
        runEightLanes (runs + k, std::min (8, n - k), steps);
#else
    for (int k = 0; k < n; ++k)
        runEnvelope (runs[k], steps);
#endif
}
} // namespace mlx
