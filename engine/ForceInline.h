#pragma once

// Per-sample DSP helpers must inline into their loops; the compiler's size
// heuristics sometimes decline, costing a call and spilled state per sample.
#if defined(_MSC_VER)
 #define MLX_FORCE_INLINE __forceinline
#else
 #define MLX_FORCE_INLINE inline __attribute__ ((always_inline))
#endif
