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
struct DriveState;
struct DriveChunk;
struct ChorusState;
struct ChorusChunk;
struct OutputChunk;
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

    // The drive over a chunk, in place on the dry pair.
    void (*runDrive) (fx::DriveState& state, const fx::DriveChunk& chunk, float* left, float* right,
                      int numSamples) noexcept;

    // The chorus over a chunk, in place on the dry pair.
    void (*runChorus) (fx::ChorusState& state, const fx::ChorusChunk& chunk, float* left, float* right,
                       int numSamples) noexcept;

    // The echo send pair scaled by the send; true when it is all zeros.
    bool (*echoInput) (float* left, float* right, int numSamples, float send) noexcept;
    // The tape echo's full path over a chunk, in place on the echo send pair.
    void (*runEcho) (fx::EchoState& state, const fx::EchoChunk& chunk, float* left, float* right,
                     int numSamples) noexcept;
    // Its resting path: only what moves without signal, the output all zeros.
    void (*restEcho) (fx::EchoState& state, const fx::EchoChunk& chunk, float* left, float* right,
                      int numSamples) noexcept;
    // space := space x send + echo x share, per channel.
    void (*mixSpaceSend) (float* spaceLeft, float* spaceRight, const float* echoLeft, const float* echoRight,
                          int numSamples, float send, float share) noexcept;

    // The space reverb's full path over a chunk, in place on the space send pair.
    void (*runSpace) (twk::space::SpaceState& state, float* left, float* right, int numSamples,
                      const twk::space::SpaceSettings& settings) noexcept;
    // Its resting path: only what moves without signal, the output all zeros.
    void (*restSpace) (twk::space::SpaceState& state, float* left, float* right, int numSamples,
                       const twk::space::SpaceSettings& settings) noexcept;

    // The output stage: the six scratch channels mixed, pumped, levelled and clipped into
    // left and right (right null: folded to mono); the glided gains carried across
    // chunks; returns the peak after the clipper.
    float (*mixOutput) (const float* const* scratch, float* left, float* right, int numSamples,
                        const fx::OutputChunk& chunk, float& pumpGain, float& volumeGain) noexcept;
};

// The table of a level; a level this binary or processor lacks gives the baseline's.
const Kernels& kernelsFor (simd::Level level) noexcept;
} // namespace mlx
