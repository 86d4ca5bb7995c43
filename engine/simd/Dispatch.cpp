/*
 * Settles which compiled copy of the lane code serves this processor and hands out its kernel
 * table. Both hostLevel and kernelsFor ask runs, which answers false for a level that was not
 * built in or that the processor lacks.
 */
#include "engine/simd/Dispatch.h"

#include "engine/kernels/EntryPoints.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

namespace mlx
{
namespace simd
{
namespace
{
bool processorHasAvx2() noexcept
{
#if defined(MARLOCK_AVX2_KERNELS) && (defined(__GNUC__) || defined(__clang__))
    // Also checks that the system saves the wide registers.
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}
} // namespace

bool runs (Level level) noexcept
{
    if (level == Level::avx2)
        return processorHasAvx2();
#if ! defined(MARLOCK_PORTABLE_KERNELS)
    if (level == Level::portable)
        return false;
#endif
    return true;
}

Level hostLevel() noexcept
{
    // Worked out on the first call and kept, so later changes to the environment variable have no
    // effect.
    static const Level level = [] {
        Level best = runs (Level::avx2) ? Level::avx2 : Level::baseline;
        if (const char* asked = std::getenv ("MARLOCK_SIMD"))
        {
            // An unknown name matches no candidate and leaves the default: "avx2" without AVX2
            // stays at baseline, while "baseline" on an AVX2 machine lowers it.
            for (const auto candidate : { Level::baseline, Level::avx2, Level::portable })
                if (std::strcmp (asked, nameOf (candidate)) == 0 && runs (candidate)
                    && (candidate != Level::avx2 || best == Level::avx2))
                    best = candidate;
        }
        return best;
    }();
    return level;
}

const char* nameOf (Level level) noexcept
{
    return level == Level::avx2 ? "avx2" : (level == Level::portable ? "portable" : "baseline");
}
} // namespace simd

const Kernels& kernelsFor (simd::Level level) noexcept
{
    if (simd::runs (level))
    {
#if defined(MARLOCK_AVX2_KERNELS)
        if (level == simd::Level::avx2)
            return avx2::kernelTable();
#endif
#if defined(MARLOCK_PORTABLE_KERNELS)
        if (level == simd::Level::portable)
            return portable::kernelTable();
#endif
    }
    // Also reached by a level that does not run here, so callers always get a table.
    return baseline::kernelTable();
}
} // namespace mlx
