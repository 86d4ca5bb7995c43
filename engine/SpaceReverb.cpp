#include "engine/SpaceReverb.h"

#include "core/ParamIndex.h"
#include "engine/FxShape.h"
#include "engine/SpaceVoicing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>
#if defined(__AVX2__)
 #include <immintrin.h>
#endif

using mlx::fx::cornerCoef;
using mlx::fx::glideCoef;

namespace twk::space
{
namespace
{
constexpr float bloomDelaysMs[3] { 67.3f, 103.9f, 149.1f };
constexpr float outputDiffuserMs[4] { 3.1f, 4.7f, 3.7f, 5.3f }; // left, left, right, right
constexpr float invSqrt8 = 0.3535534f;
// Sign and channel of the input each network line receives: + left, + right, - left, ...
constexpr float lineInputSign[8] { 1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f };
constexpr bool lineInputRight[8] { false, true, false, true, false, true, false, true };

inline float onePole (float& state, float in, float a) noexcept
{
    state += (in - state) * (1.0f - a);
    return state;
}

#if defined(__AVX2__)
// std::round for v >= 0 without the library call: v - trunc (v) is exact.
inline float roundNonNegative (float v) noexcept
{
    const float t = _mm_cvtss_f32 (_mm_round_ss (_mm_setzero_ps(), _mm_set_ss (v), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    return v - t >= 0.5f ? t + 1.0f : t;
}
#else
inline float roundNonNegative (float v) noexcept { return std::round (v); }
#endif

// Keeps the square-root-spaced quantiser's sign; halves round away from zero.
inline float quantise (float y, float q) noexcept
{
    const float steps = roundNonNegative (std::sqrt (std::abs (y)) * q) / q;
    const float magnitude = steps * steps;
    return y > 0.0f ? magnitude : (y < 0.0f ? -magnitude : 0.0f);
}
// Four lanes at a time with SSE2 (always there on x86-64). Each lane performs the
// scalar code's operations in the scalar code's order, so results are bit-identical.
inline __m128 clamp4 (__m128 lower, __m128 upper, __m128 v) noexcept
{
    // Same as jlimit: below lower gives lower, above upper gives upper, else v.
    return _mm_min_ps (upper, _mm_max_ps (lower, v));
}

// The samples at p - 1 and p of a line as the two low lanes [at p - 1, at p].
inline __m128 pairAt (const float* data, int p, int mask) noexcept
{
    if (p > 0)
    {
        std::int64_t bits;
        std::memcpy (&bits, data + p - 1, sizeof (bits));
        return _mm_castsi128_ps (_mm_cvtsi64_si128 (bits));
    }
    return _mm_setr_ps (data[mask], data[0], 0.0f, 0.0f);
}

// Linear interpolation from four [b, a] pairs, a + (b - a) * f per lane.
inline __m128 lerpPairs (__m128 q0, __m128 q1, __m128 q2, __m128 q3, __m128 f) noexcept
{
    const __m128 low = _mm_unpacklo_ps (q0, q1);  // b0 b1 a0 a1
    const __m128 high = _mm_unpacklo_ps (q2, q3); // b2 b3 a2 a3
    const __m128 b = _mm_movelh_ps (low, high);
    const __m128 a = _mm_movehl_ps (high, low);
    return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), f));
}

// One linear read per lane from four lines of equal size, at distances split into
// whole samples k and fractions f.
inline __m128 readLinear4 (float* const* data, const int* write, int mask, const int* k, __m128 f) noexcept
{
    const auto q = [&] (int l) { return pairAt (data[l], (write[l] - 1 - k[l]) & mask, mask); };
    return lerpPairs (q (0), q (1), q (2), q (3), f);
}

// The same at clamped distances d.
inline __m128 readLinear4 (float* const* data, const int* write, int mask, __m128 d) noexcept
{
    const __m128i whole = _mm_cvttps_epi32 (d);
    const __m128 f = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));
    alignas (16) int k[4];
    _mm_store_si128 ((__m128i*) k, whole);
    return readLinear4 (data, write, mask, k, f);
}

// Four linear reads from one line at split distances.
inline __m128 readLinear4 (const float* data, int write, int mask, const int* k, __m128 f) noexcept
{
    const auto q = [&] (int l) { return pairAt (data, (write - 1 - k[l]) & mask, mask); };
    return lerpPairs (q (0), q (1), q (2), q (3), f);
}

// The same at clamped distances d.
inline __m128 readLinear4 (const float* data, int write, int mask, __m128 d) noexcept
{
    const __m128i whole = _mm_cvttps_epi32 (d);
    const __m128 f = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));
    alignas (16) int k[4];
    _mm_store_si128 ((__m128i*) k, whole);
    return readLinear4 (data, write, mask, k, f);
}

// One Catmull-Rom read per lane, as Line::readCubic.
inline __m128 readCubic4 (float* const* data, const int* write, int mask, __m128 d) noexcept
{
    const __m128i whole = _mm_cvttps_epi32 (d);
    const __m128 f = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));
    alignas (16) int k[4];
    _mm_store_si128 ((__m128i*) k, whole);
    // Per lane the four samples from p - 2 to p + 1 in memory order, then transposed:
    // p3 (furthest back) in the first vector to p0 in the last.
    const auto quad = [&] (int l) {
        const float* x = data[l];
        const int p = (write[l] - 1 - k[l]) & mask;
        if (p >= 2 && p < mask)
            return _mm_loadu_ps (x + p - 2);
        return _mm_setr_ps (x[(p - 2) & mask], x[(p - 1) & mask], x[p], x[(p + 1) & mask]);
    };
    __m128 r0 = quad (0), r1 = quad (1), r2 = quad (2), r3 = quad (3);
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    const __m128 p0 = r3, p1 = r2, p2 = r1, p3 = r0;
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 t3 = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (p1, p2)), _mm_mul_ps (half, _mm_sub_ps (p3, p0)));
    const __m128 t2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (p0, _mm_mul_ps (_mm_set1_ps (2.5f), p1)), _mm_mul_ps (_mm_set1_ps (2.0f), p2)),
                                  _mm_mul_ps (half, p3));
    const __m128 t1 = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (p2, p0)), _mm_mul_ps (f, _mm_add_ps (t2, _mm_mul_ps (f, t3))));
    return _mm_add_ps (p1, _mm_mul_ps (f, t1));
}

// Stores one value per lane at four lines' write positions and moves them on.
inline void push4 (float* const* data, int* write, int mask, __m128 v) noexcept
{
    alignas (16) float x[4];
    _mm_store_ps (x, v);
    for (int l = 0; l < 4; ++l)
    {
        data[l][write[l]] = x[l];
        write[l] = (write[l] + 1) & mask;
    }
}

#if defined(__AVX2__)
// Eight lanes with AVX: the same lane-wise operations as the four-lane helpers, so
// each lane rounds exactly as it does there.
inline __m256 clamp8 (__m256 lower, __m256 upper, __m256 v) noexcept
{
    return _mm256_min_ps (upper, _mm256_max_ps (lower, v));
}

inline __m256 join (__m128 low, __m128 high) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
}

// lerpPairs for eight [b, a] pairs.
inline __m256 lerpPairs8 (const __m128* q, __m256 f) noexcept
{
    const __m256 low = join (_mm_unpacklo_ps (q[0], q[1]), _mm_unpacklo_ps (q[4], q[5]));  // b b a a per half
    const __m256 high = join (_mm_unpacklo_ps (q[2], q[3]), _mm_unpacklo_ps (q[6], q[7]));
    const __m256 b = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 a = _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 2, 3, 2));
    return _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), f));
}

// Read positions (write - 1 - k) & mask for eight lanes.
inline void positions8 (const int* write, __m256i k, int mask, int* p) noexcept
{
    const __m256i behind = _mm256_sub_epi32 (_mm256_sub_epi32 (_mm256_load_si256 ((const __m256i*) write), _mm256_set1_epi32 (1)), k);
    _mm256_store_si256 ((__m256i*) p, _mm256_and_si256 (behind, _mm256_set1_epi32 (mask)));
}

inline void positions8 (int write, __m256i k, int mask, int* p) noexcept
{
    const __m256i behind = _mm256_sub_epi32 (_mm256_set1_epi32 (write - 1), k);
    _mm256_store_si256 ((__m256i*) p, _mm256_and_si256 (behind, _mm256_set1_epi32 (mask)));
}

// One linear read per lane from eight lines of equal size at distances split into
// whole samples k and fractions f.
inline __m256 readLinear8 (float* const* data, const int* write, int mask, __m256i k, __m256 f) noexcept
{
    alignas (32) int p[8];
    positions8 (write, k, mask, p);
    __m128 q[8];
    for (int l = 0; l < 8; ++l)
        q[l] = pairAt (data[l], p[l], mask);
    return lerpPairs8 (q, f);
}

// The same at clamped distances d.
inline __m256 readLinear8 (float* const* data, const int* write, int mask, __m256 d) noexcept
{
    const __m256i whole = _mm256_cvttps_epi32 (d);
    return readLinear8 (data, write, mask, whole, _mm256_sub_ps (d, _mm256_cvtepi32_ps (whole)));
}

// Eight linear reads from one line at split distances.
inline __m256 readLinear8 (const float* data, int write, int mask, __m256i k, __m256 f) noexcept
{
    alignas (32) int p[8];
    positions8 (write, k, mask, p);
    __m128 q[8];
    for (int l = 0; l < 8; ++l)
        q[l] = pairAt (data, p[l], mask);
    return lerpPairs8 (q, f);
}

inline __m256 readLinear8 (const float* data, int write, int mask, __m256 d) noexcept
{
    const __m256i whole = _mm256_cvttps_epi32 (d);
    return readLinear8 (data, write, mask, whole, _mm256_sub_ps (d, _mm256_cvtepi32_ps (whole)));
}

// readCubic4 for eight lines.
inline __m256 readCubic8 (float* const* data, const int* write, int mask, __m256 d) noexcept
{
    const __m256i whole = _mm256_cvttps_epi32 (d);
    const __m256 f = _mm256_sub_ps (d, _mm256_cvtepi32_ps (whole));
    alignas (32) int at[8];
    positions8 (write, whole, mask, at);
    const auto quad = [&] (int l) {
        const float* x = data[l];
        const int p = at[l];
        if (p >= 2 && p < mask)
            return _mm_loadu_ps (x + p - 2);
        return _mm_setr_ps (x[(p - 2) & mask], x[(p - 1) & mask], x[p], x[(p + 1) & mask]);
    };
    // Lines 0 to 3 in the low half, 4 to 7 in the high half, transposed within each.
    const __m256 r0 = join (quad (0), quad (4)), r1 = join (quad (1), quad (5));
    const __m256 r2 = join (quad (2), quad (6)), r3 = join (quad (3), quad (7));
    const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
    const __m256 p3 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 p2 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 p1 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 p0 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 t3c = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (1.5f), _mm256_sub_ps (p1, p2)), _mm256_mul_ps (half, _mm256_sub_ps (p3, p0)));
    const __m256 t2c = _mm256_sub_ps (_mm256_add_ps (_mm256_sub_ps (p0, _mm256_mul_ps (_mm256_set1_ps (2.5f), p1)), _mm256_mul_ps (_mm256_set1_ps (2.0f), p2)),
                                      _mm256_mul_ps (half, p3));
    const __m256 t1c = _mm256_add_ps (_mm256_mul_ps (half, _mm256_sub_ps (p2, p0)), _mm256_mul_ps (f, _mm256_add_ps (t2c, _mm256_mul_ps (f, t3c))));
    return _mm256_add_ps (p1, _mm256_mul_ps (f, t1c));
}

inline void push8 (float* const* data, int* write, int mask, __m256 v) noexcept
{
    alignas (32) float x[8];
    _mm256_store_ps (x, v);
    for (int l = 0; l < 8; ++l)
        data[l][write[l]] = x[l];
    const __m256i w = _mm256_load_si256 ((const __m256i*) write);
    _mm256_store_si256 ((__m256i*) write, _mm256_and_si256 (_mm256_add_epi32 (w, _mm256_set1_epi32 (1)), _mm256_set1_epi32 (mask)));
}

// The eight-point Walsh-Hadamard butterflies in natural order, unscaled.
inline __m256 hadamard8 (__m256 e) noexcept
{
    // Pairs (0, 1), (2, 3) in each half.
    const __m256 even = _mm256_shuffle_ps (e, e, _MM_SHUFFLE (2, 0, 2, 0));
    const __m256 odd = _mm256_shuffle_ps (e, e, _MM_SHUFFLE (3, 1, 3, 1));
    const __m256 s1 = _mm256_unpacklo_ps (_mm256_add_ps (even, odd), _mm256_sub_ps (even, odd));
    // Pairs (0, 2), (1, 3) in each half.
    const __m256 lo = _mm256_shuffle_ps (s1, s1, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 hi = _mm256_shuffle_ps (s1, s1, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps (_mm256_add_ps (lo, hi), _mm256_sub_ps (lo, hi), _MM_SHUFFLE (1, 0, 1, 0));
    // Pairs (i, i + 4) across the halves.
    const __m256 first = _mm256_permute2f128_ps (s2, s2, 0x00);
    const __m256 second = _mm256_permute2f128_ps (s2, s2, 0x11);
    return _mm256_blend_ps (_mm256_add_ps (first, second), _mm256_sub_ps (first, second), 0xf0);
}
#endif

// True when a glide `d += (target - d) * k` leaves d exactly as it is: it then keeps
// it for as long as the target holds, and reads at d can be set up once.
inline bool glideSettled (float d, float target, float k) noexcept
{
    const float next = d + (target - d) * k;
    return std::memcmp (&next, &d, sizeof (float)) == 0;
}

// A fixed read distance split as Line::readLinear splits it.
struct SplitDistance
{
    int whole = 0;
    float fraction = 0.0f;

    explicit SplitDistance (float d = 0.0f) noexcept : whole ((int) d), fraction (d - (float) whole) {}
};

// Two allpasses of equal size side by side, one per lane of [left, right]: the left
// and right input diffuser chains, and the output diffusers, run in step.
inline __m128 allpassPair (SpaceReverb::Allpass& l, SpaceReverb::Allpass& r, __m128 x, __m128 g, const SplitDistance& dl,
                           const SplitDistance& dr) noexcept
{
    const int mask = l.line.mask;
    const __m128 both = _mm_unpacklo_ps (pairAt (l.line.data.data(), (l.line.write - 1 - dl.whole) & mask, mask),
                                         pairAt (r.line.data.data(), (r.line.write - 1 - dr.whole) & mask, mask));
    const __m128 a = _mm_movehl_ps (both, both); // at p, lanes 0 and 1
    const __m128 xd = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (both, a), _mm_setr_ps (dl.fraction, dr.fraction, 0.0f, 0.0f)));
    const __m128 w = _mm_add_ps (x, _mm_mul_ps (g, xd));
    l.line.push (_mm_cvtss_f32 (w));
    r.line.push (_mm_cvtss_f32 (_mm_shuffle_ps (w, w, _MM_SHUFFLE (1, 1, 1, 1))));
    return _mm_sub_ps (xd, _mm_mul_ps (g, w));
}

bool allZero (const float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}
} // namespace

void SpaceReverb::Line::allocate (double seconds, double sr)
{
    const int size = mlx::fx::lineSize (seconds, sr, 16);
    data.assign ((size_t) size, 0.0f);
    mask = size - 1;
    write = 0;
}

void SpaceReverb::Line::clear() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
    write = 0;
}

bool SpaceReverb::Line::recentlyZero (int count) const noexcept
{
    const int n = std::min (count, mask + 1);
    for (int k = 0; k < n; ++k)
        if (behind (k) != 0.0f)
            return false;
    return true;
}

void SpaceReverb::PhasorBank::renormalise() noexcept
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
    sampleRate = newSampleRate;
    const double sr = newSampleRate;

    for (auto& l : predelayLines)
        l.allocate (0.4, sr);
    for (auto& d : diffusers)
        d.line.allocate (0.07, sr);
    for (auto& b : bloomAllpasses)
        b.line.allocate (0.24, sr);
    for (auto& l : lines)
        l.allocate (0.34, sr);
    for (auto& a : loopA)
        a.line.allocate (0.052, sr);
    for (auto& b : loopB)
        b.line.allocate (0.036, sr);
    for (int j = 0; j < 4; ++j)
    {
        outputDiffusers[j].line.allocate (0.008, sr);
        outputDiffusers[j].delay = outputDiffuserMs[j] * (float) (sr / 1000.0);
    }
    shimmerLine.allocate (0.12, sr);

    for (int i = 0; i < 8; ++i)
    {
        lineDelays[i] = dampingStates[i] = lowCutStates[i] = 0.0f;
        const double wa = juce::MathConstants<double>::twoPi * rateA()[(size_t) i] / sr;
        const double wb = juce::MathConstants<double>::twoPi * rateB()[(size_t) i] / sr;
        phasorA.c[i] = (float) std::cos (0.7 * i);
        phasorA.s[i] = (float) std::sin (0.7 * i);
        phasorA.cw[i] = (float) std::cos (wa);
        phasorA.sw[i] = (float) std::sin (wa);
        phasorB.c[i] = (float) std::cos (1.9 * i);
        phasorB.s[i] = (float) std::sin (1.9 * i);
        phasorB.cw[i] = (float) std::cos (wb);
        phasorB.sw[i] = (float) std::sin (wb);

        drift.random[i].setSeed (101 + i);
        drift.period[i] = juce::jmax (1, (int) (sr / 0.4));
        drift.coefficient[i] = (float) (1.0 - std::exp (-1.0 / (1.25 * sr)));
        drift.value[i] = drift.target[i] = 0.0f;
        drift.countdown[i] = 0;
    }

    shimmerPhase = shimmerHpState = shimmerLpState = shimmerValue = 0.0f;
    std::fill (std::begin (vintageIn), std::end (vintageIn), 0.0f);
    std::fill (std::begin (vintageOut), std::end (vintageOut), 0.0f);
    holdPhase = 0.0f;
    held[0] = held[1] = 0.0f;
    predelay = 0.0f;
    modulation = shimmerAmount = bloomAmount = earlyLevel = 0.0f;
    fade = 1.0f;
    std::fill (std::begin (inputStates), std::end (inputStates), 0.0f);
    outHpStates[0] = outHpStates[1] = 0.0f;
    mode = -1;
    phasorCount = 0;
    started = false;

    longestLine = predelayLines[0].mask + 1;
    for (const auto* group : { lines, &shimmerLine })
        longestLine = std::max (longestLine, group->mask + 1);
    for (const auto* group : { diffusers, bloomAllpasses, loopA, loopB, outputDiffusers })
        longestLine = std::max (longestLine, group->line.mask + 1);
    silentRun = longestLine; // freshly zeroed
    rested = false;
}

void SpaceReverb::startMode (const Settings& settings)
{
    layOut (settings.mode, settings.size);
}

void SpaceReverb::layOut (int newMode, float size) noexcept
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
    size = juce::jlimit (0.0f, 1.0f, size);
    const float s = 0.55f + 0.9f * size;
    const float k = (float) sampleRate / 1000.0f;
    const auto& v = voicingFor (mode);

    for (int i = 0; i < 8; ++i)
    {
        lineDelays[i] = v.lines[i] * s * k;
        loopA[i].delay = v.loopDelays[i] * s * k;
        loopB[i].delay = (0.61f * v.loopDelays[i] + 0.7f) * s * k;
    }
    for (int j = 0; j < 6; ++j)
    {
        diffusers[j].delay = v.diffDelays[j] * s * k;
        diffusers[6 + j].delay = v.diffDelays[j] * 1.07f * s * k;
    }
    for (int b = 0; b < 3; ++b)
        bloomAllpasses[b].delay = bloomDelaysMs[b] * s * k;

    // A fixed generator per mode keeps the tap layout the same at every start.
    juce::Random taps (mode + 777);
    const float span = v.earlyLast - v.earlyFirst;
    for (int i = 0; i < 12; ++i)
    {
        const float w = std::pow (((float) i + 0.5f) / 12.0f, 1.35f);
        const float ua = taps.nextFloat();
        const float ub = taps.nextFloat();
        earlyTimeL[(size_t) i] = v.earlyFirst + span * juce::jlimit (0.0f, 1.0f, w + (ua - 0.5f) * 0.06f);
        earlyTimeR[(size_t) i] = v.earlyFirst + span * juce::jlimit (0.0f, 1.0f, w + (ub - 0.5f) * 0.06f) * 1.07f;
        const float uc = taps.nextFloat();
        const float ud = taps.nextFloat();
        const float decayGain = std::pow (0.82f, (float) i);
        earlyGainL[(size_t) i] = decayGain * (0.6f + 0.4f * uc) * ((i & 1) != 0 ? -1.0f : 1.0f);
        earlyGainR[(size_t) i] = decayGain * (0.6f + 0.4f * ud) * ((i & 2) != 0 ? -1.0f : 1.0f);
    }

    shimmerAmount = v.shimmer;
    bloomAmount = v.bloom;
    earlyLevel = v.early;
}

void SpaceReverb::computeChunk (const Settings& st) noexcept
{
    const float sr = (float) sampleRate;
    const float k = sr / 1000.0f;
    const auto& v = voicingFor (mode);
    const int vint = juce::jlimit (0, 3, st.vintage);
    const float tone = juce::jlimit (0.0f, 1.0f, st.tone);
    const float decay = juce::jlimit (0.1f, 60.0f, st.decay);
    const float s = 0.55f + 0.9f * juce::jlimit (0.0f, 1.0f, st.size);
    const float bandwidth = vintageBandwidth()[(size_t) vint];

    chunk.aInHp = cornerCoef (v.inputHighPass, sr);
    chunk.aTone = cornerCoef (juce::jmin (bandwidth, 5000.0f + 13000.0f * tone), sr);
    chunk.aVintage = cornerCoef (bandwidth, sr);
    chunk.aLowCut = cornerCoef (28.0f, sr);
    chunk.aOutHp = cornerCoef (0.6f * v.inputHighPass, sr);
    chunk.aShimmerHp = cornerCoef (380.0f, sr);
    chunk.aShimmerLp = cornerCoef (7000.0f, sr);

    // Frequency-dependent decay per line (Jot): g sets the low-frequency T60,
    // the damping pole shortens the highs by the ratio r.
    const float t60 = v.lowDecay * decay * sr;
    const float r = juce::jlimit (0.04f, 1.0f, (0.2f + 0.8f * tone) * v.highDecay * vintageDark()[(size_t) vint] / v.lowDecay);
    const float shelf = 1.0f - 1.0f / (r * r);
    for (int i = 0; i < 8; ++i)
    {
        const float loopLength = lineDelays[i] + loopA[i].delay + loopB[i].delay;
        const float g = juce::jmin (std::pow (10.0f, -3.0f * loopLength / t60), 0.9995f);
        chunk.lineGain[i] = g;
        chunk.damping[i] = juce::jlimit (0.0f, 0.97f, 0.575646f * std::log10 (g) * shelf);

        chunk.lineTarget[i] = v.lines[i] * s * k;
        chunk.apATarget[i] = v.loopDelays[i] * s * k;
        chunk.apBTarget[i] = (0.61f * v.loopDelays[i] + 0.7f) * s * k;
    }
    for (int j = 0; j < 6; ++j)
    {
        chunk.diffTarget[j] = v.diffDelays[j] * s * k;
        chunk.diffTarget[6 + j] = v.diffDelays[j] * 1.07f * s * k;
    }
    for (int b = 0; b < 3; ++b)
        chunk.bloomTarget[b] = bloomDelaysMs[b] * s * k;
    for (int i = 0; i < 12; ++i)
    {
        chunk.earlySamplesL[i] = earlyTimeL[(size_t) i] * s * k;
        chunk.earlySamplesR[i] = earlyTimeR[(size_t) i] * s * k;
    }
    chunk.modDepth = v.modDepthMs * vintageWobble()[(size_t) vint] * k;
}

void SpaceReverb::process (float* left, float* right, int numSamples, const Settings& st) noexcept
{
    const float sr = (float) sampleRate;
    const float k = sr / 1000.0f;
    const int m = juce::jlimit (0, 5, st.mode);
    // Tested before the input is overwritten with the output.
    const bool inputSilent = allZero (left, numSamples) && allZero (right, numSamples);

    if (! started)
    {
        layOut (m, st.size);
        predelay = juce::jmax (st.predelayMs, 0.0f) * k;
        modulation = st.mod;
        fade = 1.0f;
        started = true;
    }
    computeChunk (st);

    const int vint = juce::jlimit (0, 3, st.vintage);
    const float rate = vintageRate()[(size_t) vint];
    const Glides g { glideCoef (0.3f, sr), glideCoef (0.05f, sr), glideCoef (0.012f, sr),
                     (rate > 0.0f && rate < sr) ? rate / sr : 0.0f, 0.09f * sr };

    // Silent state plus silent input gives exactly zero output, so only what moves
    // regardless of signal needs advancing.
    rested = inputSilent && ! alwaysFullPath && silentRun >= longestLine && filterStatesAreZero();
    if (rested)
    {
        restChunk (left, right, numSamples, st, g);
    }
    else
    {
        runChunk (left, right, numSamples, st, g);
        const bool stillSilent = inputSilent && allZero (left, numSamples) && allZero (right, numSamples)
                                 && chunkStoredOnlyZeros (numSamples);
        silentRun = stillSilent ? std::min (longestLine, silentRun + numSamples) : 0;
    }
    // After either path, so resting and full renders stay identical.
    snapTinyStates();

    // The network would ring on until its samples fall under FLT_MIN (-750 dB), more
    // than twice as long as reaching the floor. Once the filters have settled to zero,
    // every stored sample is checked and, all being under the floor, zeroed. The check
    // leaves at the first larger sample, so it costs little while a tail still rings.
    if (inputSilent && silentRun < longestLine && filterStatesAreZero() && storedBelowFloor())
    {
        zeroStored();
        silentRun = longestLine;
    }

    phasorCount += numSamples;
    if (phasorCount > 4096)
    {
        phasorCount = 0;
        phasorA.renormalise();
        phasorB.renormalise();
    }
}

void SpaceReverb::runChunk (float* left, float* right, int numSamples, const Settings& st, const Glides& g) noexcept
{
    const float sr = (float) sampleRate;
    const float k = sr / 1000.0f;
    const int m = juce::jlimit (0, 5, st.mode);
    const int vint = juce::jlimit (0, 3, st.vintage);
    const float decay = juce::jlimit (0.1f, 60.0f, st.decay);

    const float aSlow = g.aSlow;
    const float aMod = g.aMod;
    const float aFade = g.aFade;
    const float ratio = g.ratio;
    const int bits = vintageBits()[(size_t) vint];
    const float q = bits > 0 ? std::pow (2.0f, (float) (bits - 1)) : 0.0f;
    const float predelayTarget = juce::jlimit (0.0f, 280.0f, st.predelayMs) * k;
    const float outGain = 1.55f / std::sqrt (1.0f + decay / 6.0f);
    const float shimmerWindow = g.shimmerWindow;

    const float maxPre = (float) (predelayLines[0].mask - 6);
    const float maxDiff = (float) (diffusers[0].line.mask - 6);
    const float maxBloom = (float) (bloomAllpasses[0].line.mask - 6);
    const float maxLine = (float) (lines[0].mask - 6);
    const float maxA = (float) (loopA[0].line.mask - 6);
    const float maxB = (float) (loopB[0].line.mask - 6);
    const float maxOut = (float) (outputDiffusers[0].line.mask - 6);
    const float maxShimmer = (float) (shimmerLine.mask - 6);

    const Voicing* v = &voicingFor (mode);

    // The network's per-line state side by side for four-lane steps; written back
    // before a new layout and at the end of the chunk.
    // Input diffusers and bloom whose glides have settled read at fixed distances.
    bool diffSettled = false, bloomSettled = false;
    SplitDistance diffSplit[12], bloomSplit[3], outSplit[4];
    // Likewise the pre-delay with its early taps, and the second loop allpasses.
    bool predelaySettled = false, apBSettled = false;
    SplitDistance preSplit;
    alignas (32) int tapWholeL[12], tapWholeR[12], apBWhole[8];
    alignas (32) float tapFractionL[12], tapFractionR[12], apBFraction[8];
    for (int j = 0; j < 4; ++j)
        outSplit[j] = SplitDistance (juce::jmin (maxOut, outputDiffusers[j].delay));

    float* lineData[8];
    float* apAData[8];
    float* apBData[8];
    alignas (32) int lineWrite[8], apAWrite[8], apBWrite[8];
    alignas (32) float apADelay[8], apBDelay[8], fed[8];
    const int lineMask = lines[0].mask, apAMask = loopA[0].line.mask, apBMask = loopB[0].line.mask;
    const auto gather = [&] {
        for (int i = 0; i < 8; ++i)
        {
            lineData[i] = lines[i].data.data();
            apAData[i] = loopA[i].line.data.data();
            apBData[i] = loopB[i].line.data.data();
            lineWrite[i] = lines[i].write;
            apAWrite[i] = loopA[i].line.write;
            apBWrite[i] = loopB[i].line.write;
            apADelay[i] = loopA[i].delay;
            apBDelay[i] = loopB[i].delay;
            fed[i] = (1.0f - chunk.damping[i]) * chunk.lineGain[i];
        }
        diffSettled = true;
        for (int j = 0; j < v->diffusers; ++j)
        {
            diffSettled = diffSettled && glideSettled (diffusers[j].delay, chunk.diffTarget[j], 1.0f - aSlow)
                          && glideSettled (diffusers[6 + j].delay, chunk.diffTarget[6 + j], 1.0f - aSlow);
            diffSplit[j] = SplitDistance (juce::jlimit (0.0f, maxDiff, diffusers[j].delay));
            diffSplit[6 + j] = SplitDistance (juce::jlimit (0.0f, maxDiff, diffusers[6 + j].delay));
        }
        predelaySettled = glideSettled (predelay, predelayTarget, 1.0f - aSlow);
        preSplit = SplitDistance (juce::jlimit (0.0f, maxPre, predelay));
        for (int t = 0; t < 12; ++t)
        {
            const SplitDistance l (juce::jlimit (0.0f, maxPre, predelay + chunk.earlySamplesL[t]));
            const SplitDistance r (juce::jlimit (0.0f, maxPre, predelay + chunk.earlySamplesR[t]));
            tapWholeL[t] = l.whole;
            tapFractionL[t] = l.fraction;
            tapWholeR[t] = r.whole;
            tapFractionR[t] = r.fraction;
        }
        apBSettled = true;
        for (int i = 0; i < 8; ++i)
        {
            apBSettled = apBSettled && glideSettled (apBDelay[i], chunk.apBTarget[i], 1.0f - aSlow);
            const SplitDistance d (juce::jlimit (0.0f, maxB, apBDelay[i]));
            apBWhole[i] = d.whole;
            apBFraction[i] = d.fraction;
        }
        bloomSettled = true;
        for (int j = 0; j < 3; ++j)
        {
            bloomSettled = bloomSettled && glideSettled (bloomAllpasses[j].delay, chunk.bloomTarget[j], 1.0f - aSlow);
            bloomSplit[j] = SplitDistance (juce::jlimit (0.0f, maxBloom, bloomAllpasses[j].delay));
        }
    };
    const auto scatter = [&] {
        for (int i = 0; i < 8; ++i)
        {
            lines[i].write = lineWrite[i];
            loopA[i].line.write = apAWrite[i];
            loopB[i].line.write = apBWrite[i];
            loopA[i].delay = apADelay[i];
            loopB[i].delay = apBDelay[i];
        }
    };
    gather();

    const __m128 zero4 = _mm_setzero_ps();
    const __m128 maxPre4 = _mm_set1_ps (maxPre);
#if defined(__AVX2__)
    const __m256 inputGain8 = _mm256_setr_ps (0.5f * lineInputSign[0], 0.5f * lineInputSign[1], 0.5f * lineInputSign[2], 0.5f * lineInputSign[3],
                                              0.5f * lineInputSign[4], 0.5f * lineInputSign[5], 0.5f * lineInputSign[6], 0.5f * lineInputSign[7]);
#else
    const __m128 kSlow4 = _mm_set1_ps (1.0f - aSlow);
    const __m128 lowCut4 = _mm_set1_ps (1.0f - chunk.aLowCut);
    const __m128 one4 = _mm_set1_ps (1.0f);
    const __m128 maxLine4 = _mm_set1_ps (maxLine), maxA4 = _mm_set1_ps (maxA), maxB4 = _mm_set1_ps (maxB);
    const __m128 invSqrt8x4 = _mm_set1_ps (invSqrt8);
    const __m128 inputGainLow = _mm_setr_ps (0.5f * lineInputSign[0], 0.5f * lineInputSign[1], 0.5f * lineInputSign[2], 0.5f * lineInputSign[3]);
    const __m128 inputGainHigh = _mm_setr_ps (0.5f * lineInputSign[4], 0.5f * lineInputSign[5], 0.5f * lineInputSign[6], 0.5f * lineInputSign[7]);
#endif
    static_assert (! lineInputRight[0] && lineInputRight[1] && ! lineInputRight[2] && lineInputRight[3]
                   && ! lineInputRight[4] && lineInputRight[5] && ! lineInputRight[6] && lineInputRight[7]);

    for (int n = 0; n < numSamples; ++n)
    {
        // 1. Mode change: fade out, lay the new mode out on silence, fade in.
        const bool sameMode = (m == mode);
        fade += ((sameMode ? 1.0f : 0.0f) - fade) * (1.0f - aFade);
        if (! sameMode && fade < 0.002f)
        {
            scatter();
            layOut (m, st.size);
            fade = 0.0f;
            computeChunk (st);
            v = &voicingFor (mode);
            gather();
        }

        // 2. Glides.
        if (! predelaySettled)
            predelay += (predelayTarget - predelay) * (1.0f - aSlow);
        modulation += (st.mod - modulation) * (1.0f - aMod);
        shimmerAmount += (v->shimmer - shimmerAmount) * (1.0f - aMod);
        bloomAmount += (v->bloom - bloomAmount) * (1.0f - aMod);
        earlyLevel += (v->early - earlyLevel) * (1.0f - aMod);

        // 3. Pre-delay.
        predelayLines[0].push (left[n]);
        predelayLines[1].push (right[n]);
        float xl, xr;
        if (predelaySettled)
        {
            xl = predelayLines[0].readAt (preSplit.whole, preSplit.fraction);
            xr = predelayLines[1].readAt (preSplit.whole, preSplit.fraction);
        }
        else
        {
            const float pd = juce::jlimit (0.0f, maxPre, predelay);
            xl = predelayLines[0].readLinear (pd);
            xr = predelayLines[1].readLinear (pd);
        }

        // 4. Early reflections straight from the pre-delay lines.
        float earlyL = 0.0f, earlyR = 0.0f;
        if (earlyLevel > 0.001f)
        {
            alignas (32) float tapL[12], tapR[12];
            const __m128 pre4 = _mm_set1_ps (predelay);
            const auto& pl = predelayLines[0];
            const auto& pr = predelayLines[1];
#if defined(__AVX2__)
            // Taps 0 to 7 in one step, 8 to 11 in a four-lane one.
            {
                __m256 readL, readR;
                if (predelaySettled)
                {
                    readL = readLinear8 (pl.data.data(), pl.write, pl.mask, _mm256_load_si256 ((const __m256i*) tapWholeL), _mm256_load_ps (tapFractionL));
                    readR = readLinear8 (pr.data.data(), pr.write, pr.mask, _mm256_load_si256 ((const __m256i*) tapWholeR), _mm256_load_ps (tapFractionR));
                }
                else
                {
                    const __m256 pre8 = _mm256_set1_ps (predelay);
                    const __m256 maxPre8 = _mm256_set1_ps (maxPre);
                    const __m256 dl = clamp8 (_mm256_setzero_ps(), maxPre8, _mm256_add_ps (pre8, _mm256_loadu_ps (chunk.earlySamplesL)));
                    const __m256 dr = clamp8 (_mm256_setzero_ps(), maxPre8, _mm256_add_ps (pre8, _mm256_loadu_ps (chunk.earlySamplesR)));
                    readL = readLinear8 (pl.data.data(), pl.write, pl.mask, dl);
                    readR = readLinear8 (pr.data.data(), pr.write, pr.mask, dr);
                }
                _mm256_store_ps (tapL, _mm256_mul_ps (readL, _mm256_loadu_ps (earlyGainL.data())));
                _mm256_store_ps (tapR, _mm256_mul_ps (readR, _mm256_loadu_ps (earlyGainR.data())));
            }
            for (int t = 8; t < 12; t += 4)
#else
            for (int t = 0; t < 12; t += 4)
#endif
            {
                __m128 readL, readR;
                if (predelaySettled)
                {
                    readL = readLinear4 (pl.data.data(), pl.write, pl.mask, tapWholeL + t, _mm_load_ps (tapFractionL + t));
                    readR = readLinear4 (pr.data.data(), pr.write, pr.mask, tapWholeR + t, _mm_load_ps (tapFractionR + t));
                }
                else
                {
                    const __m128 dl = clamp4 (zero4, maxPre4, _mm_add_ps (pre4, _mm_loadu_ps (chunk.earlySamplesL + t)));
                    const __m128 dr = clamp4 (zero4, maxPre4, _mm_add_ps (pre4, _mm_loadu_ps (chunk.earlySamplesR + t)));
                    readL = readLinear4 (pl.data.data(), pl.write, pl.mask, dl);
                    readR = readLinear4 (pr.data.data(), pr.write, pr.mask, dr);
                }
                _mm_store_ps (tapL + t, _mm_mul_ps (readL, _mm_loadu_ps (earlyGainL.data() + t)));
                _mm_store_ps (tapR + t, _mm_mul_ps (readR, _mm_loadu_ps (earlyGainR.data() + t)));
            }
            for (int t = 0; t < 12; ++t)
            {
                earlyL += tapL[t];
                earlyR += tapR[t];
            }
            earlyL *= 0.5f * earlyLevel;
            earlyR *= 0.5f * earlyLevel;
        }

        // 5. Input band-limiting, vintage bandwidth and the shimmer's return.
        xl -= onePole (inputStates[0], xl, chunk.aInHp);
        xr -= onePole (inputStates[1], xr, chunk.aInHp);
        xl = onePole (inputStates[2], xl, chunk.aTone);
        xr = onePole (inputStates[3], xr, chunk.aTone);
        if (vint > 0)
        {
            xl = onePole (vintageIn[1], onePole (vintageIn[0], xl, chunk.aVintage), chunk.aVintage);
            xr = onePole (vintageIn[3], onePole (vintageIn[2], xr, chunk.aVintage), chunk.aVintage);
        }
        xl += shimmerAmount * shimmerValue;
        xr += shimmerAmount * shimmerValue;

        // 6. Input diffusers.
        if (diffSettled)
        {
            __m128 x = _mm_setr_ps (xl, xr, 0.0f, 0.0f);
            const __m128 coef = _mm_set1_ps (v->diffCoef);
            for (int j = 0; j < v->diffusers; ++j)
                x = allpassPair (diffusers[j], diffusers[6 + j], x, coef, diffSplit[j], diffSplit[6 + j]);
            xl = _mm_cvtss_f32 (x);
            xr = _mm_cvtss_f32 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        else
        {
            for (int j = 0; j < v->diffusers; ++j)
            {
                auto& dl = diffusers[j];
                auto& dr = diffusers[6 + j];
                dl.delay += (chunk.diffTarget[j] - dl.delay) * (1.0f - aSlow);
                dr.delay += (chunk.diffTarget[6 + j] - dr.delay) * (1.0f - aSlow);
                xl = dl.process (xl, v->diffCoef, juce::jlimit (0.0f, maxDiff, dl.delay));
                xr = dr.process (xr, v->diffCoef, juce::jlimit (0.0f, maxDiff, dr.delay));
            }
        }

        // 7. Bloom: a slow mono smear blended into both sides.
        if (bloomAmount > 0.001f)
        {
            const float b = bloomAmount;
            float mono = (xl + xr) * 0.5f;
            for (int j = 0; j < 3; ++j)
            {
                auto& ap = bloomAllpasses[j];
                if (bloomSettled)
                {
                    mono = ap.processAt (mono, 0.45f + 0.25f * b, bloomSplit[j].whole, bloomSplit[j].fraction);
                }
                else
                {
                    ap.delay += (chunk.bloomTarget[j] - ap.delay) * (1.0f - aSlow);
                    mono = ap.process (mono, 0.45f + 0.25f * b, juce::jlimit (0.0f, maxBloom, ap.delay));
                }
            }
            xl = xl * (1.0f - 0.6f * b) + 0.9f * b * mono;
            xr = xr * (1.0f - 0.6f * b) + 0.9f * b * mono;
        }

        // 8. The network lines with their modulated loop allpasses and damping.
        const float depth = (0.12f + 0.88f * modulation) * chunk.modDepth;
        alignas (32) float o[8];
#if defined(__AVX2__)
        {
            const __m256 kSlow8 = _mm256_set1_ps (1.0f - aSlow);
            const __m256 d = _mm256_load_ps (lineDelays);
            _mm256_store_ps (lineDelays, _mm256_add_ps (d, _mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (chunk.lineTarget), d), kSlow8)));
            phasorA.rotate();
            phasorB.rotate();
            // Mostly every walk just counts down: one step for all eight.
            const __m256i count = _mm256_loadu_si256 ((const __m256i*) drift.countdown);
            if (_mm256_movemask_ps (_mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (2), count))) == 0)
                _mm256_storeu_si256 ((__m256i*) drift.countdown, _mm256_sub_epi32 (count, _mm256_set1_epi32 (1)));
            else
                drift.countDown();
            const __m256 gA = _mm256_set1_ps (v->loopCoef);
            const __m256 gB = _mm256_set1_ps (0.82f * v->loopCoef);

            __m256 dv = _mm256_load_ps (drift.value);
            dv = _mm256_add_ps (dv, _mm256_mul_ps (_mm256_sub_ps (_mm256_load_ps (drift.target), dv), _mm256_load_ps (drift.coefficient)));
            _mm256_store_ps (drift.value, dv);
            const __m256 mod = _mm256_mul_ps (_mm256_set1_ps (depth),
                                              _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (0.6f), _mm256_load_ps (phasorA.s)),
                                                                            _mm256_mul_ps (_mm256_set1_ps (0.15f), _mm256_load_ps (phasorB.s))),
                                                             _mm256_mul_ps (_mm256_set1_ps (0.4f), dv)));

            __m256 da = _mm256_load_ps (apADelay);
            da = _mm256_add_ps (da, _mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (chunk.apATarget), da), kSlow8));
            _mm256_store_ps (apADelay, da);

            const __m256 x = readCubic8 (lineData, lineWrite, lineMask,
                                         clamp8 (_mm256_set1_ps (1.0f), _mm256_set1_ps (maxLine),
                                                 _mm256_add_ps (_mm256_add_ps (_mm256_load_ps (lineDelays), mod), _mm256_set1_ps (2.0f))));

            const __m256 xa = readLinear8 (apAData, apAWrite, apAMask,
                                           clamp8 (_mm256_setzero_ps(), _mm256_set1_ps (maxA), _mm256_add_ps (da, _mm256_mul_ps (mod, _mm256_set1_ps (0.25f)))));
            const __m256 wa = _mm256_add_ps (x, _mm256_mul_ps (gA, xa));
            push8 (apAData, apAWrite, apAMask, wa);
            const __m256 a = _mm256_sub_ps (xa, _mm256_mul_ps (gA, wa));

            __m256 xb;
            if (apBSettled)
            {
                xb = readLinear8 (apBData, apBWrite, apBMask, _mm256_load_si256 ((const __m256i*) apBWhole), _mm256_load_ps (apBFraction));
            }
            else
            {
                __m256 db = _mm256_load_ps (apBDelay);
                db = _mm256_add_ps (db, _mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (chunk.apBTarget), db), kSlow8));
                _mm256_store_ps (apBDelay, db);
                xb = readLinear8 (apBData, apBWrite, apBMask, clamp8 (_mm256_setzero_ps(), _mm256_set1_ps (maxB), db));
            }
            const __m256 wb = _mm256_add_ps (a, _mm256_mul_ps (gB, xb));
            push8 (apBData, apBWrite, apBMask, wb);
            const __m256 out = _mm256_sub_ps (xb, _mm256_mul_ps (gB, wb));
            _mm256_store_ps (o, out);

            __m256 damped = _mm256_load_ps (dampingStates);
            damped = _mm256_add_ps (_mm256_mul_ps (_mm256_loadu_ps (chunk.damping), damped), _mm256_mul_ps (_mm256_load_ps (fed), out));
            _mm256_store_ps (dampingStates, damped);
            __m256 low = _mm256_load_ps (lowCutStates);
            low = _mm256_add_ps (low, _mm256_mul_ps (_mm256_sub_ps (damped, low), _mm256_set1_ps (1.0f - chunk.aLowCut)));
            _mm256_store_ps (lowCutStates, low);

            // 9. Walsh-Hadamard feedback in natural order, plus the diffused input.
            const __m256 e = hadamard8 (_mm256_sub_ps (damped, low));
            const __m256 input = _mm256_setr_ps (xl, xr, xl, xr, xl, xr, xl, xr);
            push8 (lineData, lineWrite, lineMask,
                   _mm256_add_ps (_mm256_mul_ps (e, _mm256_set1_ps (invSqrt8)), _mm256_mul_ps (inputGain8, input)));
        }
#else
        for (int h = 0; h < 8; h += 4)
        {
            const __m128 d = _mm_load_ps (lineDelays + h);
            _mm_store_ps (lineDelays + h, _mm_add_ps (d, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (chunk.lineTarget + h), d), kSlow4)));
        }
        phasorA.rotate();
        phasorB.rotate();
        drift.countDown();
        __m128 e[2];
        const __m128 depth4 = _mm_set1_ps (depth);
        const __m128 gA = _mm_set1_ps (v->loopCoef);
        const __m128 gB = _mm_set1_ps (0.82f * v->loopCoef);
        for (int h = 0; h < 2; ++h)
        {
            const int b = 4 * h;
            __m128 dv = _mm_load_ps (drift.value + b);
            dv = _mm_add_ps (dv, _mm_mul_ps (_mm_sub_ps (_mm_load_ps (drift.target + b), dv), _mm_load_ps (drift.coefficient + b)));
            _mm_store_ps (drift.value + b, dv);
            const __m128 mod = _mm_mul_ps (depth4, _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.6f), _mm_load_ps (phasorA.s + b)),
                                                                          _mm_mul_ps (_mm_set1_ps (0.15f), _mm_load_ps (phasorB.s + b))),
                                                               _mm_mul_ps (_mm_set1_ps (0.4f), dv)));

            __m128 da = _mm_load_ps (apADelay + b);
            da = _mm_add_ps (da, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (chunk.apATarget + b), da), kSlow4));
            _mm_store_ps (apADelay + b, da);

            const __m128 x = readCubic4 (lineData + b, lineWrite + b, lineMask,
                                         clamp4 (one4, maxLine4, _mm_add_ps (_mm_add_ps (_mm_load_ps (lineDelays + b), mod), _mm_set1_ps (2.0f))));

            const __m128 xa = readLinear4 (apAData + b, apAWrite + b, apAMask,
                                           clamp4 (zero4, maxA4, _mm_add_ps (da, _mm_mul_ps (mod, _mm_set1_ps (0.25f)))));
            const __m128 wa = _mm_add_ps (x, _mm_mul_ps (gA, xa));
            push4 (apAData + b, apAWrite + b, apAMask, wa);
            const __m128 a = _mm_sub_ps (xa, _mm_mul_ps (gA, wa));

            __m128 xb;
            if (apBSettled)
            {
                xb = readLinear4 (apBData + b, apBWrite + b, apBMask, apBWhole + b, _mm_load_ps (apBFraction + b));
            }
            else
            {
                __m128 db = _mm_load_ps (apBDelay + b);
                db = _mm_add_ps (db, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (chunk.apBTarget + b), db), kSlow4));
                _mm_store_ps (apBDelay + b, db);
                xb = readLinear4 (apBData + b, apBWrite + b, apBMask, clamp4 (zero4, maxB4, db));
            }
            const __m128 wb = _mm_add_ps (a, _mm_mul_ps (gB, xb));
            push4 (apBData + b, apBWrite + b, apBMask, wb);
            const __m128 out = _mm_sub_ps (xb, _mm_mul_ps (gB, wb));
            _mm_store_ps (o + b, out);

            __m128 damped = _mm_load_ps (dampingStates + b);
            damped = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (chunk.damping + b), damped), _mm_mul_ps (_mm_load_ps (fed + b), out));
            _mm_store_ps (dampingStates + b, damped);
            __m128 low = _mm_load_ps (lowCutStates + b);
            low = _mm_add_ps (low, _mm_mul_ps (_mm_sub_ps (damped, low), lowCut4));
            _mm_store_ps (lowCutStates + b, low);
            e[h] = _mm_sub_ps (damped, low);
        }

        // 9. Walsh-Hadamard feedback in natural order, plus the diffused input.
        for (int h = 0; h < 2; ++h)
        {
            // Pairs (0, 1) and (2, 3).
            const __m128 even = _mm_shuffle_ps (e[h], e[h], _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 odd = _mm_shuffle_ps (e[h], e[h], _MM_SHUFFLE (3, 1, 3, 1));
            const __m128 s1 = _mm_unpacklo_ps (_mm_add_ps (even, odd), _mm_sub_ps (even, odd));
            // Pairs (0, 2) and (1, 3).
            const __m128 lo = _mm_movelh_ps (s1, s1);
            const __m128 hi = _mm_movehl_ps (s1, s1);
            e[h] = _mm_movelh_ps (_mm_add_ps (lo, hi), _mm_sub_ps (lo, hi));
        }
        {
            const __m128 a = e[0];
            e[0] = _mm_add_ps (a, e[1]);
            e[1] = _mm_sub_ps (a, e[1]);
        }
        const __m128 input = _mm_setr_ps (xl, xr, xl, xr);
        push4 (lineData, lineWrite, lineMask, _mm_add_ps (_mm_mul_ps (e[0], invSqrt8x4), _mm_mul_ps (inputGainLow, input)));
        push4 (lineData + 4, lineWrite + 4, lineMask, _mm_add_ps (_mm_mul_ps (e[1], invSqrt8x4), _mm_mul_ps (inputGainHigh, input)));

#endif

        // 10. Output taps from the loop-allpass outputs.
        float yl = (o[0] - o[1] + o[2] - o[3] + o[4] - o[5] + o[6] - o[7]) * invSqrt8 + earlyL;
        float yr = (o[0] + o[1] - o[2] - o[3] + o[4] + o[5] - o[6] - o[7]) * invSqrt8 + earlyR;

        // 11. Output diffusers (fixed, not scaled by size), then the output high-pass.
        {
            const __m128 half = _mm_set1_ps (0.5f);
            __m128 y = _mm_setr_ps (yl, yr, 0.0f, 0.0f);
            y = allpassPair (outputDiffusers[0], outputDiffusers[2], y, half, outSplit[0], outSplit[2]);
            y = allpassPair (outputDiffusers[1], outputDiffusers[3], y, half, outSplit[1], outSplit[3]);
            yl = _mm_cvtss_f32 (y);
            yr = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        yl -= onePole (outHpStates[0], yl, chunk.aOutHp);
        yr -= onePole (outHpStates[1], yr, chunk.aOutHp);

        // 12. Shimmer: two crossfaded reads closing in at one sample per sample, an
        // octave up, fed back into the input at the next sample.
        if (shimmerAmount > 0.001f)
        {
            shimmerLine.push ((yl + yr) * 0.5f);
            shimmerPhase += 1.0f / shimmerWindow;
            if (shimmerPhase >= 1.0f)
                shimmerPhase -= 1.0f;
            float phase2 = shimmerPhase + 0.5f;
            if (phase2 >= 1.0f)
                phase2 -= 1.0f;
            const float r1 = shimmerLine.readLinear (juce::jlimit (0.0f, maxShimmer, 1.0f + (1.0f - shimmerPhase) * shimmerWindow));
            const float r2 = shimmerLine.readLinear (juce::jlimit (0.0f, maxShimmer, 1.0f + (1.0f - phase2) * shimmerWindow));
            const float sn = std::sin (juce::MathConstants<float>::pi * shimmerPhase);
            const float w = sn * sn;
            float out = r1 * w + r2 * (1.0f - w);
            out -= onePole (shimmerHpState, out, chunk.aShimmerHp);
            out = onePole (shimmerLpState, out, chunk.aShimmerLp);
            shimmerValue = mlx::fx::shape (juce::jlimit (-3.0f, 3.0f, out));
        }
        else
        {
            shimmerValue = 0.0f;
        }

        // 13. Vintage: sample-and-hold, square-root quantiser, band limit.
        if (vint > 0)
        {
            if (ratio > 0.0f)
            {
                holdPhase += ratio;
                if (holdPhase >= 1.0f)
                {
                    holdPhase -= 1.0f;
                    held[0] = yl;
                    held[1] = yr;
                }
                yl = held[0];
                yr = held[1];
            }
            if (q > 0.0f)
            {
                yl = quantise (yl, q);
                yr = quantise (yr, q);
            }
            yl = onePole (vintageOut[1], onePole (vintageOut[0], yl, chunk.aVintage), chunk.aVintage);
            yr = onePole (vintageOut[3], onePole (vintageOut[2], yr, chunk.aVintage), chunk.aVintage);
        }

        left[n] = yl * outGain * fade;
        right[n] = yr * outGain * fade;
    }
    scatter();
}

// The full path's per-sample steps minus everything that only carries signal: with
// every line and filter state at zero and zero input, each of those yields zero.
void SpaceReverb::restChunk (float* left, float* right, int numSamples, const Settings& st, const Glides& g) noexcept
{
    const float sr = (float) sampleRate;
    const float k = sr / 1000.0f;
    const int m = juce::jlimit (0, 5, st.mode);
    const int vint = juce::jlimit (0, 3, st.vintage);
    const float predelayTarget = juce::jlimit (0.0f, 280.0f, st.predelayMs) * k;
    const float kSlow = 1.0f - g.aSlow;
    const Voicing* v = &voicingFor (mode);

    // Writes since the chunk start or the last layout, applied to the write indices in one go.
    int pushed = 0, bloomPushed = 0, shimmerPushed = 0;

    for (int n = 0; n < numSamples; ++n)
    {
        const bool sameMode = (m == mode);
        fade += ((sameMode ? 1.0f : 0.0f) - fade) * (1.0f - g.aFade);
        if (! sameMode && fade < 0.002f)
        {
            skipWrites (pushed, bloomPushed, shimmerPushed, v->diffusers);
            pushed = bloomPushed = shimmerPushed = 0;
            layOut (m, st.size);
            fade = 0.0f;
            computeChunk (st);
            v = &voicingFor (mode);
        }

        predelay += (predelayTarget - predelay) * (1.0f - g.aSlow);
        modulation += (st.mod - modulation) * (1.0f - g.aMod);
        shimmerAmount += (v->shimmer - shimmerAmount) * (1.0f - g.aMod);
        bloomAmount += (v->bloom - bloomAmount) * (1.0f - g.aMod);
        earlyLevel += (v->early - earlyLevel) * (1.0f - g.aMod);

        for (int j = 0; j < v->diffusers; ++j)
        {
            diffusers[j].delay += (chunk.diffTarget[j] - diffusers[j].delay) * (1.0f - g.aSlow);
            diffusers[6 + j].delay += (chunk.diffTarget[6 + j] - diffusers[6 + j].delay) * (1.0f - g.aSlow);
        }
        if (bloomAmount > 0.001f)
        {
            for (int j = 0; j < 3; ++j)
                bloomAllpasses[j].delay += (chunk.bloomTarget[j] - bloomAllpasses[j].delay) * (1.0f - g.aSlow);
            ++bloomPushed;
        }

        for (int i = 0; i < 8; ++i)
            lineDelays[i] += (chunk.lineTarget[i] - lineDelays[i]) * kSlow;
        phasorA.rotate();
        phasorB.rotate();
        drift.countDown();
        for (int i = 0; i < 8; ++i)
            drift.value[i] += (drift.target[i] - drift.value[i]) * drift.coefficient[i];
        for (int i = 0; i < 8; ++i)
        {
            loopA[i].delay += (chunk.apATarget[i] - loopA[i].delay) * kSlow;
            loopB[i].delay += (chunk.apBTarget[i] - loopB[i].delay) * kSlow;
        }

        if (shimmerAmount > 0.001f)
        {
            shimmerPhase += 1.0f / g.shimmerWindow;
            if (shimmerPhase >= 1.0f)
                shimmerPhase -= 1.0f;
            ++shimmerPushed;
        }

        // The held pair would take the (zero) output; it is zero already.
        if (vint > 0 && g.ratio > 0.0f)
        {
            holdPhase += g.ratio;
            if (holdPhase >= 1.0f)
                holdPhase -= 1.0f;
        }
        ++pushed;
    }
    skipWrites (pushed, bloomPushed, shimmerPushed, v->diffusers);

    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);
}

void SpaceReverb::skipWrites (int samples, int bloomSamples, int shimmerSamples, int diffuserCount) noexcept
{
    for (auto& l : predelayLines)
        l.skip (samples);
    for (int j = 0; j < diffuserCount; ++j)
    {
        diffusers[j].line.skip (samples);
        diffusers[6 + j].line.skip (samples);
    }
    for (auto& b : bloomAllpasses)
        b.line.skip (bloomSamples);
    for (int i = 0; i < 8; ++i)
    {
        lines[i].skip (samples);
        loopA[i].line.skip (samples);
        loopB[i].line.skip (samples);
    }
    for (auto& d : outputDiffusers)
        d.line.skip (samples);
    shimmerLine.skip (shimmerSamples);
}

bool SpaceReverb::filterStatesAreZero() const noexcept
{
    bool any = shimmerHpState != 0.0f || shimmerLpState != 0.0f || shimmerValue != 0.0f
                || held[0] != 0.0f || held[1] != 0.0f || outHpStates[0] != 0.0f || outHpStates[1] != 0.0f;
    for (int i = 0; i < 8; ++i)
        any = any || dampingStates[i] != 0.0f || lowCutStates[i] != 0.0f;
    for (int i = 0; i < 4; ++i)
        any = any || vintageIn[i] != 0.0f || vintageOut[i] != 0.0f || inputStates[i] != 0.0f;
    return ! any;
}

// Once per chunk: lets dead tails reach exact zero (see tailFloor).
void SpaceReverb::snapTinyStates() noexcept
{
    using mlx::fx::snapTiny;
    snapTiny (dampingStates, 8);
    snapTiny (lowCutStates, 8);
    snapTiny (inputStates, 4);
    snapTiny (vintageIn, 4);
    snapTiny (vintageOut, 4);
    snapTiny (outHpStates, 2);
    snapTiny (held, 2);
    snapTiny (shimmerHpState);
    snapTiny (shimmerLpState);
    snapTiny (shimmerValue);
}

bool SpaceReverb::storedBelowFloor() const noexcept
{
    const auto below = [] (const Line& l) {
        for (const float x : l.data)
            if (std::abs (x) >= mlx::fx::tailFloor)
                return false;
        return true;
    };
    bool quiet = true;
    for (int i = 0; i < 8 && quiet; ++i)
        quiet = below (lines[i]) && below (loopA[i].line) && below (loopB[i].line);
    for (int j = 0; j < 4 && quiet; ++j)
        quiet = below (outputDiffusers[j].line);
    quiet = quiet && below (shimmerLine) && below (predelayLines[0]) && below (predelayLines[1]);
    for (int j = 0; j < 12 && quiet; ++j)
        quiet = below (diffusers[j].line);
    for (int j = 0; j < 3 && quiet; ++j)
        quiet = below (bloomAllpasses[j].line);
    return quiet;
}

// Zeros the samples only: write positions move on as they would have.
void SpaceReverb::zeroStored() noexcept
{
    const auto zero = [] (Line& l) { std::fill (l.data.begin(), l.data.end(), 0.0f); };
    for (int i = 0; i < 8; ++i)
    {
        zero (lines[i]);
        zero (loopA[i].line);
        zero (loopB[i].line);
    }
    for (auto& d : outputDiffusers)
        zero (d.line);
    for (auto& d : diffusers)
        zero (d.line);
    for (auto& b : bloomAllpasses)
        zero (b.line);
    zero (shimmerLine);
    zero (predelayLines[0]);
    zero (predelayLines[1]);
}

// Lines not written in the current mode (unused diffusers, bloom and shimmer where
// the mode has none) were cleared by its layout and stay zero; the rest were written
// at every sample, so their newest numSamples slots hold this chunk's writes.
bool SpaceReverb::chunkStoredOnlyZeros (int numSamples) const noexcept
{
    bool zero = predelayLines[0].recentlyZero (numSamples) && predelayLines[1].recentlyZero (numSamples)
                && shimmerLine.recentlyZero (numSamples);
    for (int i = 0; i < 8 && zero; ++i)
        zero = lines[i].recentlyZero (numSamples) && loopA[i].line.recentlyZero (numSamples)
               && loopB[i].line.recentlyZero (numSamples);
    for (int j = 0; j < 12 && zero; ++j)
        zero = diffusers[j].line.recentlyZero (numSamples);
    for (int j = 0; j < 3 && zero; ++j)
        zero = bloomAllpasses[j].line.recentlyZero (numSamples);
    for (int j = 0; j < 4 && zero; ++j)
        zero = outputDiffusers[j].line.recentlyZero (numSamples);
    return zero;
}

} // namespace twk::space
