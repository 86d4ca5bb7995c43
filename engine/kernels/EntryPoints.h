#pragma once

#include "engine/Kernels.h"
#include "engine/simd/Target.h"

// The vector kernels' entry points. Every source in engine/kernels/ is compiled once per
// instruction set (engine/simd/Target.h); each copy defines these in its own namespace
// (inline, so that a copy's code names its own functions and types plainly), and its
// kernelTable() gathers them into the table the engine calls (Kernels.h, where each entry
// point is described).
namespace mlx
{
inline namespace MLX_TARGET
{
void renderVoices (VoiceSlice* slices, int count, int sliceLength, int source, const SynthCallValues& cv, bool fat,
                   float* const* out) noexcept;
void runEnvelopes (EnvelopeRun* runs, int n, const EnvelopeSteps& steps) noexcept;
} // namespace MLX_TARGET
} // namespace mlx

namespace mlx::fx
{
inline namespace MLX_TARGET
{
void runDrive (DriveState& state, const DriveChunk& chunk, float* left, float* right, int numSamples) noexcept;
void runChorus (ChorusState& state, const ChorusChunk& chunk, float* left, float* right, int numSamples) noexcept;
bool echoInput (float* left, float* right, int numSamples, float send) noexcept;
void runEcho (EchoState& state, const EchoChunk& chunk, float* left, float* right, int numSamples) noexcept;
void restEcho (EchoState& state, const EchoChunk& chunk, float* left, float* right, int numSamples) noexcept;
void mixSpaceSend (float* spaceLeft, float* spaceRight, const float* echoLeft, const float* echoRight, int numSamples,
                   float send, float share) noexcept;
float mixOutput (const float* const* scratch, float* left, float* right, int numSamples, const OutputChunk& chunk,
                 float& pumpGain, float& volumeGain) noexcept;
} // namespace MLX_TARGET
} // namespace mlx::fx

namespace twk::space
{
inline namespace MLX_TARGET
{
void runSpace (SpaceState& state, float* left, float* right, int numSamples, const SpaceSettings& settings) noexcept;
void restSpace (SpaceState& state, float* left, float* right, int numSamples, const SpaceSettings& settings) noexcept;
} // namespace MLX_TARGET
} // namespace twk::space

// Every copy's table (KernelTable.cpp), for the choice between them: the copy being
// compiled declares its own in its namespace, the others as they are named elsewhere. A
// copy this binary lacks is declared, never defined.
namespace mlx
{
inline namespace MLX_TARGET
{
const Kernels& kernelTable() noexcept;
} // namespace MLX_TARGET
#if ! defined(MLX_TARGET_BASELINE)
namespace baseline
{
const Kernels& kernelTable() noexcept;
}
#endif
#if ! defined(MLX_TARGET_AVX2)
namespace avx2
{
const Kernels& kernelTable() noexcept;
}
#endif
#if ! defined(MLX_TARGET_PORTABLE)
namespace portable
{
const Kernels& kernelTable() noexcept;
}
#endif
} // namespace mlx
