/*
 * Binds one copy's entry points to the level it was compiled for, as a constant table that
 * kernelsFor returns by reference.
 */
#include "engine/Kernels.h"

#include "engine/simd/Target.h"

namespace twk::space::MLX_TARGET
{
// These signatures must match the definitions exactly; a differing parameter list would declare
// another overload and fail at link time.
void runSpace (SpaceState&, float*, float*, int, const SpaceSettings&, const SpaceGlides&) noexcept;
void restSpace (SpaceState&, float*, float*, int, const SpaceSettings&, const SpaceGlides&) noexcept;
}

namespace mlx::fx::MLX_TARGET
{
void runEcho (EchoState&, const EchoChunk&, float*, float*, int) noexcept;
}

// The table of this copy of the lane code (compiled once per instruction set).
namespace mlx::MLX_TARGET
{
void renderVoices (VoiceSlice*, int, int, int, const SynthCallValues&, bool, float* const*) noexcept;
void runEnvelopes (EnvelopeRun*, int, const EnvelopeSteps&) noexcept;

const Kernels& kernelTable() noexcept
{
#if defined(MLX_TARGET_AVX2)
    constexpr auto level = simd::Level::avx2;
#elif defined(MLX_TARGET_PORTABLE)
    constexpr auto level = simd::Level::portable;
#else
    constexpr auto level = simd::Level::baseline;
#endif
    // Entries go by position, and runSpace and restSpace share a signature, so swapping them would
    // still compile. Static storage keeps the returned reference valid.
    static constexpr Kernels table { level, renderVoices, runEnvelopes, fx::MLX_TARGET::runEcho,
                                     twk::space::MLX_TARGET::runSpace, twk::space::MLX_TARGET::restSpace };
    return table;
}
} // namespace mlx::MLX_TARGET
