#include "engine/SpaceReverb.h"

#include "core/ParamIndex.h"
#include "engine/FxShape.h"
#include "engine/SpaceConstants.h"

#include <algorithm>
#include <cstring>

using mlx::fx::cornerCoef;
using mlx::fx::glideCoef;

namespace twk::space
{
namespace
{
bool allZero (const float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}

// Samples the tail scan looks at per chunk: a few microseconds, whatever the lines hold.
constexpr int scanBudget = 16384;
} // namespace

void DelayLine::allocate (double seconds, double sr)
{
    const int size = mlx::fx::lineSize (seconds, sr, 16);
    data.assign ((size_t) (size + mirrored), 0.0f);
    mask = size - 1;
    write = 0;
}

void DelayLine::clear() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
    write = 0;
}

bool DelayLine::recentlyZero (int count) const noexcept
{
    const int n = std::min (count, mask + 1);
    for (int k = 0; k < n; ++k)
        if (behind (k) != 0.0f)
            return false;
    return true;
}

void PhasorBank::renormalise() noexcept
{
    for (int i = 0; i < 8; ++i)
    {
        const float length = std::sqrt (c[i] * c[i] + s[i] * s[i]);
        if (length > 0.0f)
        {
            c[i] /= length;
            s[i] /= length;
        }
        else
        {
            c[i] = 1.0f;
            s[i] = 0.0f;
        }
    }
}

float sizeFactor (float size) noexcept
{
    return 0.55f + 0.9f * juce::jlimit (0.0f, 1.0f, size);
}

SpaceDelays delaysFor (const Voicing& v, float s, float k, const std::array<float, 12>& earlyMsLeft,
                       const std::array<float, 12>& earlyMsRight) noexcept
{
    SpaceDelays d;
    for (int i = 0; i < 8; ++i)
    {
        d.lines[i] = v.lines[i] * s * k;
        d.loopA[i] = v.loopDelays[i] * s * k;
        d.loopB[i] = (loopBDelayShare * v.loopDelays[i] + loopBDelayOffsetMs) * s * k;
    }
    for (int j = 0; j < 6; ++j)
    {
        d.diffusers[j] = v.diffDelays[j] * s * k;
        d.diffusers[6 + j] = v.diffDelays[j] * rightSpread * s * k;
    }
    for (int b = 0; b < 3; ++b)
        d.bloom[b] = bloomDelaysMs[b] * s * k;
    for (int i = 0; i < 12; ++i)
    {
        d.earlyLeft[i] = earlyMsLeft[(size_t) i] * s * k;
        d.earlyRight[i] = earlyMsRight[(size_t) i] * s * k;
    }
    return d;
}

SpaceReverb::Settings SpaceReverb::settingsFrom (const mlx::ParamValues& p) noexcept
{
    using namespace mlx::fx;
    Settings s;
    s.mode = juce::jlimit (0, 5, roundChoice (p[mlx::pSpaceMode]));
    s.decay = juce::jlimit (0.1f, 60.0f, p[mlx::pSpaceDecay]);
    s.size = juce::jlimit (0.0f, 1.0f, p[mlx::pSpaceSize] / 100.0f);
    s.predelayMs = p[mlx::pSpacePredelay];
    s.tone = juce::jlimit (0.0f, 1.0f, p[mlx::pSpaceTone] / 100.0f);
    s.mod = p[mlx::pSpaceMod] / 100.0f;
    s.vintage = juce::jlimit (0, 3, roundChoice (p[mlx::pSpaceVintage]));
    return s;
}

void SpaceReverb::prepare (double newSampleRate)
{
    auto& st = state;
    st.sampleRate = newSampleRate;
    const double sr = newSampleRate;

    for (auto& l : st.predelayLines)
        l.allocate (predelaySeconds, sr);
    for (auto& d : st.diffusers)
        d.line.allocate (diffuserSeconds, sr);
    for (auto& b : st.bloomAllpasses)
        b.line.allocate (bloomSeconds, sr);
    for (auto& l : st.lines)
        l.allocate (lineSeconds, sr);
    for (auto& a : st.loopA)
        a.line.allocate (loopASeconds, sr);
    for (auto& b : st.loopB)
        b.line.allocate (loopBSeconds, sr);
    for (int j = 0; j < 4; ++j)
    {
        st.outputDiffusers[j].line.allocate (outputDiffuserSeconds, sr);
        st.outputDiffusers[j].delay = outputDiffuserMs[j] * (float) (sr / 1000.0);
    }
    st.shimmerLine.allocate (shimmerSeconds, sr);

    for (int i = 0; i < 8; ++i)
    {
        st.lineDelays[i] = st.dampingStates[i] = st.lowCutStates[i] = 0.0f;
        const double wa = juce::MathConstants<double>::twoPi * rateA()[(size_t) i] / sr;
        const double wb = juce::MathConstants<double>::twoPi * rateB()[(size_t) i] / sr;
        st.phasorA.c[i] = (float) std::cos (0.7 * i);
        st.phasorA.s[i] = (float) std::sin (0.7 * i);
        st.phasorA.cw[i] = (float) std::cos (wa);
        st.phasorA.sw[i] = (float) std::sin (wa);
        st.phasorB.c[i] = (float) std::cos (1.9 * i);
        st.phasorB.s[i] = (float) std::sin (1.9 * i);
        st.phasorB.cw[i] = (float) std::cos (wb);
        st.phasorB.sw[i] = (float) std::sin (wb);

        st.drift.random[i].setSeed (101 + i);
        st.drift.period[i] = juce::jmax (1, (int) (sr / 0.4));
        st.drift.coefficient[i] = (float) (1.0 - std::exp (-1.0 / (1.25 * sr)));
        st.drift.value[i] = st.drift.target[i] = 0.0f;
        st.drift.countdown[i] = 0;
    }

    st.shimmerPhase = st.shimmerHpState = st.shimmerLpState = st.shimmerValue = 0.0f;
    std::fill (std::begin (st.vintageIn), std::end (st.vintageIn), 0.0f);
    std::fill (std::begin (st.vintageOut), std::end (st.vintageOut), 0.0f);
    st.holdPhase = 0.0f;
    st.held[0] = st.held[1] = 0.0f;
    st.predelay = 0.0f;
    st.modulation = st.shimmerAmount = st.bloomAmount = st.earlyLevel = 0.0f;
    st.fade = 1.0f;
    std::fill (std::begin (st.inputStates), std::end (st.inputStates), 0.0f);
    st.outHpStates[0] = st.outHpStates[1] = 0.0f;
    st.mode = -1;
    st.phasorCount = 0;
    st.started = false;

    longestLine = st.predelayLines[0].mask + 1;
    for (const auto* group : { st.lines, &st.shimmerLine })
        longestLine = std::max (longestLine, group->mask + 1);
    for (const auto* group : { st.diffusers, st.bloomAllpasses, st.loopA, st.loopB, st.outputDiffusers })
        longestLine = std::max (longestLine, group->line.mask + 1);
    silentRun = longestLine; // freshly zeroed
    rested = false;
    scanLine = scanSample = 0;
}

void SpaceReverb::startMode (const Settings& settings)
{
    state.layOut (settings.mode, settings.size);
}

void SpaceState::layOut (int newMode, float size) noexcept
{
    for (auto& l : lines)
        l.clear();
    for (auto& a : loopA)
        a.line.clear();
    for (auto& b : loopB)
        b.line.clear();
    for (auto& d : diffusers)
        d.line.clear();
    for (auto& b : bloomAllpasses)
        b.line.clear();
    shimmerLine.clear();
    shimmerHpState = shimmerLpState = shimmerValue = 0.0f;
    std::fill (std::begin (dampingStates), std::end (dampingStates), 0.0f);
    std::fill (std::begin (lowCutStates), std::end (lowCutStates), 0.0f);

    mode = juce::jlimit (0, 5, newMode);
    const auto& v = voicingFor (mode);

    // A fixed generator per mode keeps the tap layout the same at every start.
    juce::Random taps (mode + earlySeedBase);
    const float span = v.earlyLast - v.earlyFirst;
    for (int i = 0; i < 12; ++i)
    {
        const float w = std::pow (((float) i + 0.5f) / 12.0f, earlySpreadPower);
        const float ua = taps.nextFloat();
        const float ub = taps.nextFloat();
        earlyTimeL[(size_t) i] = v.earlyFirst + span * juce::jlimit (0.0f, 1.0f, w + (ua - 0.5f) * earlyJitter);
        earlyTimeR[(size_t) i] = v.earlyFirst + span * juce::jlimit (0.0f, 1.0f, w + (ub - 0.5f) * earlyJitter) * rightSpread;
        const float uc = taps.nextFloat();
        const float ud = taps.nextFloat();
        const float decayGain = std::pow (earlyGainFalloff, (float) i);
        earlyGainL[(size_t) i] = decayGain * (earlyGainBase + earlyGainRandom * uc) * ((i & 1) != 0 ? -1.0f : 1.0f);
        earlyGainR[(size_t) i] = decayGain * (earlyGainBase + earlyGainRandom * ud) * ((i & 2) != 0 ? -1.0f : 1.0f);
    }

    const auto d = delaysFor (v, sizeFactor (size), (float) sampleRate / 1000.0f, earlyTimeL, earlyTimeR);
    for (int i = 0; i < 8; ++i)
    {
        lineDelays[i] = d.lines[i];
        loopA[i].delay = d.loopA[i];
        loopB[i].delay = d.loopB[i];
    }
    for (int j = 0; j < 12; ++j)
        diffusers[j].delay = d.diffusers[j];
    for (int b = 0; b < 3; ++b)
        bloomAllpasses[b].delay = d.bloom[b];

    shimmerAmount = v.shimmer;
    bloomAmount = v.bloom;
    earlyLevel = v.early;
}

void SpaceState::computeChunk (const SpaceSettings& st) noexcept
{
    const float sr = (float) sampleRate;
    const float k = sr / 1000.0f;
    const auto& v = voicingFor (mode);
    const int vint = juce::jlimit (0, 3, st.vintage);
    const float tone = juce::jlimit (0.0f, 1.0f, st.tone);
    const float decay = juce::jlimit (0.1f, 60.0f, st.decay);
    const float bandwidth = vintageBandwidth()[(size_t) vint];

    chunk.aInHp = cornerCoef (v.inputHighPass, sr);
    chunk.aTone = cornerCoef (juce::jmin (bandwidth, toneCornerBase + toneCornerSpan * tone), sr);
    chunk.aVintage = cornerCoef (bandwidth, sr);
    chunk.aLowCut = cornerCoef (lowCutHz, sr);
    chunk.aOutHp = cornerCoef (outputHighPassShare * v.inputHighPass, sr);
    chunk.aShimmerHp = cornerCoef (shimmerHighPassHz, sr);
    chunk.aShimmerLp = cornerCoef (shimmerLowPassHz, sr);

    // Frequency-dependent decay per line (Jot): g sets the low-frequency T60,
    // the damping pole shortens the highs by the ratio r.
    const float t60 = v.lowDecay * decay * sr;
    const float r = juce::jlimit (decayRatioMin, 1.0f,
                                  (toneRatioFloor + toneRatioSpan * tone) * v.highDecay * vintageDark()[(size_t) vint] / v.lowDecay);
    const float shelf = 1.0f - 1.0f / (r * r);
    for (int i = 0; i < 8; ++i)
    {
        const float loopLength = lineDelays[i] + loopA[i].delay + loopB[i].delay;
        const float g = juce::jmin (std::pow (10.0f, -3.0f * loopLength / t60), lineGainMax);
        chunk.lineGain[i] = g;
        chunk.damping[i] = juce::jlimit (0.0f, dampingMax, ln10Over4 * std::log10 (g) * shelf);
    }
    chunk.targets = delaysFor (v, sizeFactor (st.size), k, earlyTimeL, earlyTimeR);
    chunk.modDepth = v.modDepthMs * vintageWobble()[(size_t) vint] * k;
}

void SpaceReverb::process (float* left, float* right, int numSamples, const Settings& settings) noexcept
{
    auto& st = state;
    const float sr = (float) st.sampleRate;
    const float k = sr / 1000.0f;
    const int m = juce::jlimit (0, 5, settings.mode);
    // Tested before the input is overwritten with the output.
    const bool inputSilent = allZero (left, numSamples) && allZero (right, numSamples);

    if (! st.started)
    {
        st.layOut (m, settings.size);
        st.predelay = juce::jmax (settings.predelayMs, 0.0f) * k;
        st.modulation = settings.mod;
        st.fade = 1.0f;
        st.started = true;
    }
    st.computeChunk (settings);

    const int vint = juce::jlimit (0, 3, settings.vintage);
    const float rate = vintageRate()[(size_t) vint];
    const SpaceGlides g { glideCoef (slowGlideSeconds, sr), glideCoef (amountGlideSeconds, sr),
                          glideCoef (fadeGlideSeconds, sr), (rate > 0.0f && rate < sr) ? rate / sr : 0.0f,
                          shimmerWindowSeconds * sr };

    // Silent state plus silent input gives exactly zero output, so only what moves
    // regardless of signal needs advancing.
    rested = inputSilent && ! alwaysFullPath && silentRun >= longestLine && filterStatesAreZero();
    if (rested)
    {
        kernels->restSpace (st, left, right, numSamples, settings, g);
    }
    else
    {
        kernels->runSpace (st, left, right, numSamples, settings, g);
        const bool stillSilent = inputSilent && allZero (left, numSamples) && allZero (right, numSamples)
                                 && chunkStoredOnlyZeros (numSamples);
        silentRun = stillSilent ? std::min (longestLine, silentRun + numSamples) : 0;
    }
    // After either path, so resting and full renders stay identical.
    snapTinyStates();

    // The network would ring on until its samples fall under FLT_MIN (-750 dB), more
    // than twice as long as reaching the floor. Once the filters have settled to zero,
    // the stored samples are scanned a bounded stretch per chunk and, all being under
    // the floor, zeroed. The scan starts over at the first larger sample, so it costs
    // little while a tail still rings.
    if (inputSilent && silentRun < longestLine && filterStatesAreZero())
    {
        if (scanBelowFloor (scanBudget))
        {
            zeroStored();
            silentRun = longestLine;
        }
    }
    else
    {
        scanLine = scanSample = 0;
    }

    st.phasorCount += numSamples;
    if (st.phasorCount > 4096)
    {
        st.phasorCount = 0;
        st.phasorA.renormalise();
        st.phasorB.renormalise();
    }
}

bool SpaceReverb::filterStatesAreZero() const noexcept
{
    const auto& st = state;
    bool any = st.shimmerHpState != 0.0f || st.shimmerLpState != 0.0f || st.shimmerValue != 0.0f
               || st.held[0] != 0.0f || st.held[1] != 0.0f || st.outHpStates[0] != 0.0f || st.outHpStates[1] != 0.0f;
    for (int i = 0; i < 8; ++i)
        any = any || st.dampingStates[i] != 0.0f || st.lowCutStates[i] != 0.0f;
    for (int i = 0; i < 4; ++i)
        any = any || st.vintageIn[i] != 0.0f || st.vintageOut[i] != 0.0f || st.inputStates[i] != 0.0f;
    return ! any;
}

// Once per chunk: lets dead tails reach exact zero (see tailFloor).
void SpaceReverb::snapTinyStates() noexcept
{
    using mlx::fx::snapTiny;
    auto& st = state;
    snapTiny (st.dampingStates, 8);
    snapTiny (st.lowCutStates, 8);
    snapTiny (st.inputStates, 4);
    snapTiny (st.vintageIn, 4);
    snapTiny (st.vintageOut, 4);
    snapTiny (st.outHpStates, 2);
    snapTiny (st.held, 2);
    snapTiny (st.shimmerHpState);
    snapTiny (st.shimmerLpState);
    snapTiny (st.shimmerValue);
}

namespace
{
// Every line of the reverb in the tail scan's order: the network's 8 lines and 16 loop
// allpasses, 4 output diffusers, the shimmer line, 2 pre-delay lines, 12 input diffusers
// and 3 bloom allpasses.
constexpr int lineCount = 46;

template <class Visit>
void forEachLine (SpaceState& st, Visit&& visit)
{
    for (int i = 0; i < 8; ++i)
    {
        visit (st.lines[i]);
        visit (st.loopA[i].line);
        visit (st.loopB[i].line);
    }
    for (auto& d : st.outputDiffusers)
        visit (d.line);
    visit (st.shimmerLine);
    visit (st.predelayLines[0]);
    visit (st.predelayLines[1]);
    for (auto& d : st.diffusers)
        visit (d.line);
    for (auto& b : st.bloomAllpasses)
        visit (b.line);
}
} // namespace

// Goes on with the scan from where the last chunk left it, over at most budget samples;
// true once every line has been found under the floor.
bool SpaceReverb::scanBelowFloor (int budget) noexcept
{
    const DelayLine* all[lineCount];
    int count = 0;
    forEachLine (state, [&] (const DelayLine& l) { all[count++] = &l; });
    jassert (count == lineCount);

    while (budget > 0 && scanLine < count)
    {
        const auto& data = all[scanLine]->data;
        const int size = (int) data.size();
        const int end = std::min (size, scanSample + budget);
        for (int i = scanSample; i < end; ++i)
            if (std::abs (data[(size_t) i]) >= mlx::fx::tailFloor)
            {
                scanLine = scanSample = 0;
                return false;
            }
        budget -= end - scanSample;
        scanSample = end;
        if (end == size)
        {
            ++scanLine;
            scanSample = 0;
        }
    }
    if (scanLine < count)
        return false;
    scanLine = scanSample = 0;
    return true;
}

// Zeros the samples only: write positions move on as they would have.
void SpaceReverb::zeroStored() noexcept
{
    forEachLine (state, [] (DelayLine& l) { std::fill (l.data.begin(), l.data.end(), 0.0f); });
}

// Lines not written in the current mode (unused diffusers, bloom and shimmer where
// the mode has none) were cleared by its layout and stay zero; the rest were written
// at every sample, so their newest numSamples slots hold this chunk's writes.
bool SpaceReverb::chunkStoredOnlyZeros (int numSamples) const noexcept
{
    const auto& st = state;
    bool zero = st.predelayLines[0].recentlyZero (numSamples) && st.predelayLines[1].recentlyZero (numSamples)
                && st.shimmerLine.recentlyZero (numSamples);
    for (int i = 0; i < 8 && zero; ++i)
        zero = st.lines[i].recentlyZero (numSamples) && st.loopA[i].line.recentlyZero (numSamples)
               && st.loopB[i].line.recentlyZero (numSamples);
    for (int j = 0; j < 12 && zero; ++j)
        zero = st.diffusers[j].line.recentlyZero (numSamples);
    for (int j = 0; j < 3 && zero; ++j)
        zero = st.bloomAllpasses[j].line.recentlyZero (numSamples);
    for (int j = 0; j < 4 && zero; ++j)
        zero = st.outputDiffusers[j].line.recentlyZero (numSamples);
    return zero;
}
} // namespace twk::space
