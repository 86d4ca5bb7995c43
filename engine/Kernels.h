#pragma once

#include "engine/simd/Dispatch.h"

namespace twk::space
{
struct SpaceState;
struct SpaceSettings;
} // namespace twk::space

namespace mlx::fx
{
struct EchoState;
struct EchoChunk;
} // namespace mlx::fx

// The engine's vector kernels as a table of functions, one table per copy of the lane
// code (engine/simd/Target.h). Everything else calls them through the table chosen in
// prepareToPlay.
namespace mlx
{
struct VoiceSlice;
struct SynthCallValues;
struct EnvelopeRun;
struct EnvelopeSteps;

struct Kernels
{
    simd::Level level;

    // Sources, filters and FAT of a group of sounding voice slices, then each voice into
    // the six outputs (dry, echo send, space send pairs) from the slice's start.
    void (*renderVoices) (VoiceSlice* slices, int count, int sliceLength, int source, const SynthCallValues& cv,
                          bool fat, float* const* out) noexcept;

    // The amplitude and filter envelopes of n voices over a slice.
    void (*runEnvelopes) (EnvelopeRun* runs, int n, const EnvelopeSteps& steps) noexcept;

    // The tape echo's full path over a chunk, in place on the echo send pair.
    void (*runEcho) (fx::EchoState& state, const fx::EchoChunk& chunk, float* left, float* right,
                     int numSamples) noexcept;

    // The space reverb's full path over a chunk, in place on the space send pair.
    void (*runSpace) (twk::space::SpaceState& state, float* left, float* right, int numSamples,
                      const twk::space::SpaceSettings& settings) noexcept;
    // Its resting path: only what moves without signal, the output all zeros.
    void (*restSpace) (twk::space::SpaceState& state, float* left, float* right, int numSamples,
                       const twk::space::SpaceSettings& settings) noexcept;
};

// The table of a level; a level this binary or processor lacks gives the baseline's.
const Kernels& kernelsFor (simd::Level level) noexcept;
} // namespace mlx
