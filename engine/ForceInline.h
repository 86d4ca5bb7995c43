#pragma once

// Per-sample DSP helpers must inline into their loops; the compiler's size
// heuristics sometimes decline, costing a call and spilled state per sample.
#if defined(_MSC_VER)
 #define MLX_FORCE_INLINE __forceinline
#else
 #define MLX_FORCE_INLINE inline __attribute__ ((always_inline))
#endif

// The same for a lambda: GCC reads the attribute after noexcept, clang before it.
#if defined(__clang__)
 #define MLX_INLINE_LAMBDA __attribute__ ((always_inline)) noexcept
#elif defined(__GNUC__)
 #define MLX_INLINE_LAMBDA noexcept __attribute__ ((always_inline))
#else
 #define MLX_INLINE_LAMBDA noexcept
#endif
// The rare branch of a per-sample helper, kept out of line so its loop does not keep
// (and spill) what only that branch needs.
#if defined(_MSC_VER)
 #define MLX_RARE_PATH __declspec (noinline)
#else
 #define MLX_RARE_PATH __attribute__ ((noinline, cold))
#endif
