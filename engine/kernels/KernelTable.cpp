#include "engine/kernels/EntryPoints.h"

// The table of this copy of the lane code (compiled once per instruction set).
namespace mlx
{
inline namespace MLX_TARGET
{
const Kernels& kernelTable() noexcept
{
#if defined(MLX_TARGET_AVX2)
    constexpr auto level = simd::Level::avx2;
#elif defined(MLX_TARGET_PORTABLE)
    constexpr auto level = simd::Level::portable;
#else
    constexpr auto level = simd::Level::baseline;
#endif
    static constexpr Kernels table { level, renderVoices, runEnvelopes, fx::MLX_TARGET::runEcho,
                                     twk::space::MLX_TARGET::runSpace, twk::space::MLX_TARGET::restSpace };
    return table;
}
} // namespace MLX_TARGET
} // namespace mlx
