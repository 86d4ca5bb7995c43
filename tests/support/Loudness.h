/*
 * Measures the loudness of a stereo signal over its whole length. Each piece is interleaved into a
 * reused buffer and added to one libebur128 state, and both readings come from that state, so they
 * cover everything added so far.
 */
#pragma once

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace testsupport
{
// Integrated loudness (ITU-R BS.1770: K-weighted, gated) and true peak of a stereo
// signal fed in pieces, measured by libebur128.
class Loudness
{
public:
    explicit Loudness (double sampleRate)
        : state (ebur128_init (2, (unsigned long) sampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK))
    {
    }

    ~Loudness() { ebur128_destroy (&state); }

    // A copy would share the state pointer, and both destructors would then destroy it.
    Loudness (const Loudness&) = delete;
    Loudness& operator= (const Loudness&) = delete;

    void add (const float* left, const float* right, int n)
    {
        // The library takes interleaved frames: two samples per channel become L0 R0 L1 R1.
        frames.resize (2 * (size_t) n);
        for (int i = 0; i < n; ++i)
        {
            frames[2 * (size_t) i] = left[i];
            frames[2 * (size_t) i + 1] = right[i];
        }
        ebur128_add_frames_float (state, frames.data(), (size_t) n);
    }

    // LUFS; minus infinity for silence.
    double integrated() const
    {
        double lufs = -std::numeric_limits<double>::infinity();
        // A failed measurement also reads as minus infinity, just like silence.
        if (state == nullptr || ebur128_loudness_global (state, &lufs) != EBUR128_SUCCESS)
            return -std::numeric_limits<double>::infinity();
        return lufs;
    }

    // dBTP, the louder channel.
    double truePeakDb() const
    {
        double peak = 0.0;
        for (unsigned c = 0; c < 2 && state != nullptr; ++c)
        {
            double p = 0.0;
            if (ebur128_true_peak (state, c, &p) == EBUR128_SUCCESS)
                peak = std::max (peak, p);
        }
        // A linear peak of 1.0 gives 0 dB, 0.5 about -6.02.
        return peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
    }

private:
    ebur128_state* state = nullptr;
    std::vector<float> frames;
};
} // namespace testsupport
