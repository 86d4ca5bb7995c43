#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace testsupport
{
// FNV-1a over the exact bits of samples: any change to any sample changes the hash.
struct SampleHash
{
    std::uint64_t h = 1469598103934665603ull;

    void add (float v)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, 4);
        h = (h ^ bits) * 1099511628211ull;
    }
};

// Probe values of both channels as exact C++ literals, "{ { l0f, ... }, { r0f, ... }, ",
// the start of a fingerprint's initialiser when a golden table is printed again.
inline std::string probeLiterals (const float* left, const float* right, int probes)
{
    std::string s = "{ { ";
    char buf[64];
    for (const float* side : { left, right })
    {
        for (int p = 0; p < probes; ++p)
        {
            std::snprintf (buf, sizeof (buf), "%af, ", (double) side[p]);
            s += buf;
        }
        s += side == left ? "}, { " : "}, ";
    }
    return s;
}
} // namespace testsupport
