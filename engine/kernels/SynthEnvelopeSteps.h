#pragma once

#include "engine/SynthEnvelope.h"
#include "engine/simd/Basics.h"
#include "engine/simd/Lanes.h"

#include <cstddef>
#include <cstdint>

namespace mlx
{
inline namespace MLX_TARGET
{
// Lane k follows run k sample by sample, every branch of the envelope as a lane
// select; lanes past their run's end or after their voice has ended stand still.
// V = float runs one voice; F4 and F8 run four or eight, each lane bit for bit the
// same as the voice alone (a voice's envelope is one long dependent chain, so lanes
// side by side are what makes it fast).
template <class V>
void runEnvelopeLanes (EnvelopeRun* runs, int n, const EnvelopeSteps& c) noexcept
{
    using namespace simd;
    using L = Lanes<V>;
    using Int = typename L::Int;
    using Mask = typename L::Mask;
    constexpr int W = L::count;
    constexpr std::size_t width = L::slots;

    alignas (32) float level[width] {}, filterEnv[width] {}, filterAttack[width] {}, gain[width] {};
    alignas (32) std::int32_t stage[width] {}, gate[width] {}, releasing[width] {}, length[width] {};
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
        releasing[k] = v.releasing ? 1 : 0;
        length[k] = runs[k].count - runs[k].from;
        longest = larger (longest, length[k]);
        runs[k].to = runs[k].from;
        runs[k].blocks = 0;
        runs[k].releasedAt = -1;
    }

    V lv = L::load (level), fe = L::load (filterEnv), fa = L::load (filterAttack);
    const V g = L::load (gain);
    Int st = L::loadInt (stage), gt = L::loadInt (gate);
    const Int len = L::loadInt (length);
    const Int zeroI = L::fillInt (0);
    Mask rel = equalTo (L::loadInt (releasing), L::fillInt (1));
    Mask ended = equalTo (zeroI, L::fillInt (1));

    const V attackStep = L::fill (c.attackStep), sustain = L::fill (c.sustain);
    const V decayStep = L::fill (c.decayStep), releaseCoef = L::fill (c.releaseCoef);
    const V filterCoef = L::fill (c.filterCoef);
    const V one = L::fill (1.0f), zero = L::fill (0.0f), floor = L::fill (0.0001f);
    const Int attackStage = L::fillInt (SynthVoice::attackStage);
    const Int decayStage = L::fillInt (SynthVoice::decayStage);
    const Int releaseStage = L::fillInt (SynthVoice::releaseStage);

    alignas (32) float amps[synthMaxSlice][width];
    alignas (32) float envAt[width];
    int endedAt[width];
    int restFrom = synthMaxSlice; // from here on each lane's amplitude is restAmp
    alignas (32) float restAmp[width] {};
    fillN (endedAt, W, -1);
    const int live = (1 << n) - 1;

    for (int s = 0; s < longest; ++s)
    {
        const Mask alive = andNot (ended, greaterThan (len, L::fillInt (s)));
        const int aliveBits = maskBits (alive) & live;
        if (aliveBits == 0)
            break;
        if (s % synthControlBlock == 0)
        {
            L::store (fe, envAt);
            for (int k = 0; k < n; ++k)
                if ((aliveBits >> k) & 1)
                {
                    runs[k].filterEnvAt[s / synthControlBlock] = envAt[k];
                    runs[k].blocks = s / synthControlBlock + 1;
                }

            // A held chord's envelopes settle on sustain and its filter envelopes on zero;
            // from there every sample repeats the last, so the rest of the run is filled.
            const Mask moving = greaterThan (gt, zeroI) | equalTo (fa, one); // gate counting, filter rising
            const Mask sustaining = andNot (moving, equalTo (st, decayStage)
                                                        & equalTo (bitsOf (lv + (sustain - lv) * decayStep), bitsOf (lv))
                                                        & equalTo (bitsOf (fe * filterCoef), bitsOf (fe)));
            if ((maskBits (sustaining) & aliveBits) == aliveBits)
            {
                L::store (lv * g, restAmp);
                restFrom = s;
                for (int block = s / synthControlBlock + 1; block * synthControlBlock < longest; ++block)
                    for (int k = 0; k < n; ++k)
                        if (((aliveBits >> k) & 1) != 0 && block * synthControlBlock < length[k])
                        {
                            runs[k].filterEnvAt[block] = envAt[k];
                            runs[k].blocks = block + 1;
                        }
                break;
            }
        }

        // The gate counts down; where it runs out on a held voice, the release begins.
        const Mask counting = alive & greaterThan (gt, zeroI);
        gt = select (counting, gt - L::fillInt (1), gt);
        const Mask fire = andNot (rel, counting & equalTo (gt, zeroI));
        if (const int fired = maskBits (fire) & live)
        {
            rel = rel | fire;
            st = select (fire, releaseStage, st);
            for (int k = 0; k < n; ++k)
                if ((fired >> k) & 1)
                    runs[k].releasedAt = runs[k].from + s;
        }

        const Mask inAttack = equalTo (st, attackStage);
        const Mask inDecay = equalTo (st, decayStage);
        const V attacked = lv + attackStep;
        const V decayed = lv + (sustain - lv) * decayStep;
        const V released = lv * releaseCoef;
        const Mask peaked = inAttack & atLeast (attacked, one);
        V next = select (inAttack, attacked, select (inDecay, decayed, released));
        next = select (peaked, one, next);
        const Mask endNow = alive & andNot (inAttack | inDecay, lessThan (released, floor));
        lv = select (alive, next, lv);
        st = select (peaked & alive, decayStage, st);

        // The filter envelope and the amplitude, where the voice sounds on.
        const Mask goesOn = andNot (endNow, alive);
        const Mask rising = equalTo (fa, one);
        const V risen = fe + attackStep;
        const Mask topped = rising & atLeast (risen, one);
        const V nextFe = select (rising, select (topped, one, risen), fe * filterCoef);
        fe = select (goesOn, nextFe, fe);
        fa = select (topped & goesOn, zero, fa);
        L::store (lv * g, amps[s]);

        if (const int stopped = maskBits (endNow) & live)
        {
            ended = ended | endNow;
            for (int k = 0; k < n; ++k)
                if ((stopped >> k) & 1)
                    endedAt[k] = s;
        }
    }

    L::store (lv, level);
    L::store (fe, filterEnv);
    L::store (fa, filterAttack);
    L::storeInt (st, stage);
    L::storeInt (gt, gate);
    L::storeInt (select (rel, L::fillInt (1), zeroI), releasing);
    for (int k = 0; k < n; ++k)
    {
        auto& r = runs[k];
        auto& v = *r.voice;
        const int sounded = endedAt[k] >= 0 ? endedAt[k] : length[k];
        const int moved = smaller (sounded, restFrom);
        for (int s = 0; s < moved; ++s)
            r.amp[r.from + s] = amps[s][k];
        fillN (r.amp + r.from + moved, sounded - moved, restAmp[k]);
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
} // namespace MLX_TARGET
} // namespace mlx
