#pragma once

#include <cstdint>
#include <cstring>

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
} // namespace testsupport
