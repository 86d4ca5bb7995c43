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

// Every line of the reverb, with the length it is sized for and whether a new layout
// clears it, in the tail scan's order: the network's 8 lines and 16 loop allpasses, 4
// output diffusers, the shimmer line, 2 pre-delay lines, 12 input diffusers and 3 bloom
// allpasses. visit (line, seconds, clearedByLayout).
template <class Lines, class Visit>
void forEachLine (Lines& lines, Visit&& visit)
{
    for (int i = 0; i < 8; ++i)
    {
        visit (lines.network[i], lineSeconds, true);
        visit (lines.loopA[i], loopASeconds, true);
        visit (lines.loopB[i], loopBSeconds, true);
    }
    for (auto& d : lines.output)
        visit (d, outputDiffuserSeconds, false);
    visit (lines.shimmer, shimmerSeconds, true);
    for (auto& p : lines.predelay)
        visit (p, predelaySeconds, false);
    for (auto& d : lines.diffusers)
        visit (d, diffuserSeconds, true);
    for (auto& b : lines.bloom)
        visit (b, bloomSeconds, true);
}

constexpr int lineCount = 46;
} // namespace

void DelayLine::allocate (double seconds, double sr)
{
    const int size = mlx::fx::lineSize (seconds, sr, 16);
    samples.allocate (size + mirrored);
    mask = size - 1;
    write = 0;
}

void DelayLine::clear() noexcept
{
    samples.clear();
    write = 0;
}

bool DelayLine::recentlyZero (int count) const noexcept
{
    const int n = std::min (count, mask + 1);
    for (int k = 0; k < n; ++k)
        if (samples.data[(write - 1 - k) & mask] != 0.0f)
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

SpaceDelays delaysFor (const Voicing& v, float s, float k, const float* earlyMsLeft, const float* earlyMsRight) noexcept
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
        d.earlyLeft[i] = earlyMsLeft[i] * s * k;
        d.earlyRight[i] = earlyMsRight[i] * s * k;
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

    longestLine = 0;
    forEachLine (st.lines, [&] (DelayLine& line, double seconds, bool) {
        line.allocate (seconds, sr);
        longestLine = std::max (longestLine, line.mask + 1);
    });
    for (int j = 0; j < 4; ++j)
        st.outputDelays[j] = outputDiffuserMs[j] * (float) (sr / 1000.0);
    st.delays = {};

    for (int i = 0; i < 8; ++i)
    {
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

        st.drift.random[i] = mlx::DriftRandom { 101 + i };
        st.drift.period[i] = juce::jmax (1, (int) (sr / 0.4));
        st.drift.coefficient[i] = (float) (1.0 - std::exp (-1.0 / (1.25 * sr)));
        st.drift.value[i] = st.drift.target[i] = 0.0f;
        st.drift.countdown[i] = 0;
    }

    std::fill (std::begin (st.filters), std::end (st.filters), 0.0f);
    st.shimmerPhase = 0.0f;
    st.holdPhase = 0.0f;
    st.predelay = 0.0f;
    st.modulation = st.shimmerAmount = st.bloomAmount = st.earlyLevel = 0.0f;
    st.fade = 1.0f;
    st.mode = -1;
    st.phasorCount = 0;
    st.started = false;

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
    forEachLine (lines, [] (DelayLine& line, double, bool clearedByLayout) {
        if (clearedByLayout)
            line.clear();
    });
    std::fill (filters, filters + Filter::networkEnd, 0.0f);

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
        earlyTimeL[i] = v.earlyFirst + span * juce::jlimit (0.0f, 1.0f, w + (ua - 0.5f) * earlyJitter);
        earlyTimeR[i] = v.earlyFirst + span * juce::jlimit (0.0f, 1.0f, w + (ub - 0.5f) * earlyJitter) * rightSpread;
        const float uc = taps.nextFloat();
        const float ud = taps.nextFloat();
        const float decayGain = std::pow (earlyGainFalloff, (float) i);
        earlyGainL[i] = decayGain * (earlyGainBase + earlyGainRandom * uc) * ((i & 1) != 0 ? -1.0f : 1.0f);
        earlyGainR[i] = decayGain * (earlyGainBase + earlyGainRandom * ud) * ((i & 2) != 0 ? -1.0f : 1.0f);
    }

    delays = delaysFor (v, sizeFactor (size), (float) sampleRate / 1000.0f, earlyTimeL, earlyTimeR);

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
        const float loopLength = delays.lines[i] + delays.loopA[i] + delays.loopB[i];
        const float g = juce::jmin (std::pow (10.0f, -3.0f * loopLength / t60), lineGainMax);
        chunk.lineGain[i] = g;
        chunk.damping[i] = juce::jlimit (0.0f, dampingMax, ln10Over4 * std::log10 (g) * shelf);
    }
    chunk.targets = delaysFor (v, sizeFactor (st.size), k, earlyTimeL, earlyTimeR);
    chunk.modDepth = v.modDepthMs * vintageWobble()[(size_t) vint] * k;

    chunk.aSlow = glideCoef (slowGlideSeconds, sr);
    chunk.aMod = glideCoef (amountGlideSeconds, sr);
    chunk.aFade = glideCoef (fadeGlideSeconds, sr);
    chunk.predelayTarget = juce::jlimit (0.0f, maxPredelayMs, st.predelayMs) * k;
    chunk.outputGain = outputGainBase / std::sqrt (1.0f + decay / outputGainDecaySeconds);
    const float rate = vintageRate()[(size_t) vint];
    chunk.holdStep = (rate > 0.0f && rate < sr) ? rate / sr : 0.0f;
    const int bits = vintageBits()[(size_t) vint];
    chunk.quantiserSteps = bits > 0 ? std::pow (2.0f, (float) (bits - 1)) : 0.0f;
    chunk.shimmerWindow = shimmerWindowSeconds * sr;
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

    // Silent state plus silent input gives exactly zero output, so only what moves
    // regardless of signal needs advancing.
    rested = inputSilent && ! alwaysFullPath && silentRun >= longestLine && filterStatesAreZero();
    if (rested)
    {
        kernels->restSpace (st, left, right, numSamples, settings);
    }
    else
    {
        kernels->runSpace (st, left, right, numSamples, settings);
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

std::array<float, 12> SpaceReverb::taps (const float (&values)[12]) noexcept
{
    std::array<float, 12> a {};
    std::copy (std::begin (values), std::end (values), a.begin());
    return a;
}

bool SpaceReverb::filterStatesAreZero() const noexcept
{
    return std::all_of (std::begin (state.filters), std::end (state.filters), [] (float x) { return x == 0.0f; });
}

// Once per chunk: lets dead tails reach exact zero (see tailFloor).
void SpaceReverb::snapTinyStates() noexcept
{
    mlx::fx::snapTiny (state.filters, Filter::slots);
}

// Goes on with the scan from where the last chunk left it, over at most budget samples;
// true once every line has been found under the floor.
bool SpaceReverb::scanBelowFloor (int budget) noexcept
{
    const DelayLine* all[lineCount];
    int count = 0;
    forEachLine (state.lines, [&] (const DelayLine& l, double, bool) { all[count++] = &l; });
    jassert (count == lineCount);

    while (budget > 0 && scanLine < count)
    {
        const float* data = all[scanLine]->samples.data;
        const int size = all[scanLine]->samples.size;
        const int end = std::min (size, scanSample + budget);
        for (int i = scanSample; i < end; ++i)
            if (std::abs (data[i]) >= mlx::fx::tailFloor)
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
    forEachLine (state.lines, [] (DelayLine& l, double, bool) { l.samples.clear(); });
}

// Lines not written in the current mode (unused diffusers, bloom and shimmer where
// the mode has none) were cleared by its layout and stay zero; the rest were written
// at every sample, so their newest numSamples slots hold this chunk's writes.
bool SpaceReverb::chunkStoredOnlyZeros (int numSamples) const noexcept
{
    bool zero = true;
    forEachLine (state.lines, [&] (const DelayLine& l, double, bool) { zero = zero && l.recentlyZero (numSamples); });
    return zero;
}
} // namespace twk::space
