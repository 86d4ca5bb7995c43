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
    namespace fx = mlx::fx::MLX_TARGET;
    namespace space = twk::space::MLX_TARGET;
    static constexpr Kernels table { level,         renderVoices,      runEnvelopes,     fx::runDrive,
                                     fx::runChorus, fx::echoInput,     fx::runEcho,      fx::restEcho,
                                     fx::mixSpaceSend, space::runSpace, space::restSpace, fx::mixOutput };
    return table;
}
} // namespace MLX_TARGET
} // namespace mlx
