#pragma once

// Code that uses the lane types is compiled once per instruction set: for the x86-64
// baseline (SSE2), again with AVX2 for processors that have it (chosen at run time,
// see Dispatch.h), and again with the portable SIMDe fallbacks that stand in where
// SSE2 is absent. Each copy lives in a namespace named after its instruction set, so
// the copies never share a symbol and the linker cannot swap one for another.
#if defined(MLX_TARGET_AVX2)
 #define MLX_TARGET avx2
#elif defined(MLX_TARGET_PORTABLE)
 #define MLX_TARGET portable
#else
 #define MLX_TARGET_BASELINE 1
 #define MLX_TARGET baseline
#endif
