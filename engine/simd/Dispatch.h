#pragma once

// Which copy of the lane code runs: chosen once per processor preparation from the
// processor that runs it, so one binary serves every x86-64 machine.
namespace mlx::simd
{
enum class Level
{
    baseline, // SSE2 on x86-64 (four lanes), whatever the compiler targets elsewhere
    avx2,     // eight lanes, on processors with AVX2
    portable  // SIMDe's plain-C forms of the four-lane operations, for comparisons
};

// Whether this binary holds the level and this processor runs it.
bool runs (Level level) noexcept;

// The widest level this processor runs. The environment variable MARLOCK_SIMD
// ("baseline", "avx2" or "portable") narrows the choice, for benchmarks and tests;
// a level the processor cannot run is never taken.
Level hostLevel() noexcept;

const char* nameOf (Level level) noexcept;
} // namespace mlx::simd
