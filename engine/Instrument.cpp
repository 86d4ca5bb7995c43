#include "engine/Instrument.h"

#include "core/ParamIndex.h"
#include "engine/SineTable.h"

namespace mlx
{
void Instrument::prepare (double newSampleRate, int chunkSize, float volumeDb, const Kernels& newKernels)
{
    sampleRate = newSampleRate;
    if (scratch.getNumChannels() != 6 || scratch.getNumSamples() != chunkSize)
    {
        scratch.setSize (6, chunkSize);
        scratch.clear();
    }

    setKernels (newKernels);
    synth.setSampleRate (newSampleRate);
    sineTable(); // built here so the audio thread never builds it
    synth.reset();

    drive.prepare (newSampleRate);
    chorus.prepare (newSampleRate);
    echo.prepare (newSampleRate);
    space.prepare (newSampleRate);

    // Playback starts at the set level, without a glide.
    pumpGain = 1.0f;
    volumeGain = fx::volumeGainFor (volumeDb);
}

void Instrument::setKernels (const Kernels& k) noexcept
{
    kernels = &k;
    synth.setKernels (k);
    drive.setKernels (k);
    chorus.setKernels (k);
    echo.setKernels (k);
    space.setKernels (k);
}

void Instrument::setAlwaysFullEffectPaths (bool on) noexcept
{
    echo.setAlwaysFullPath (on);
    space.setAlwaysFullPath (on);
}

void Instrument::beginChunk (int offset, int numSamples) noexcept
{
    synth.beginChunk (offset);
    for (int ch = 0; ch < 6; ++ch)
        scratch.clear (ch, 0, numSamples);
}

void Instrument::render (int start, int count, const SynthSettings& settings) noexcept
{
    synth.render (scratch.getWritePointer (0, 0), scratch.getWritePointer (1, 0), scratch.getWritePointer (2, 0),
                  scratch.getWritePointer (3, 0), scratch.getWritePointer (4, 0), scratch.getWritePointer (5, 0),
                  start, count, settings);
}

// After the synth: drive and chorus on the dry pair, the tape echo on its send, the
// space reverb on its send plus the echo's share, then the output stage.
float Instrument::finishChunk (float* left, float* right, int numSamples, const ParamValues& p, double bpm,
                               fx::ChunkTime time) noexcept
{
    float* ch[6];
    for (int c = 0; c < 6; ++c)
        ch[c] = scratch.getWritePointer (c);

    drive.process (ch[0], ch[1], numSamples, p[(size_t) pDrive]);
    chorus.process (ch[0], ch[1], numSamples, p[(size_t) pChorus]);
    echo.process (ch[2], ch[3], numSamples, fx::TapeEcho::settingsFrom (p), bpm);
    fx::feedSpaceSend (*kernels, ch[4], ch[5], ch[2], ch[3], numSamples, p[(size_t) pSpaceSend], p[(size_t) pEchoToSpace]);
    space.process (ch[4], ch[5], numSamples, twk::space::SpaceReverb::settingsFrom (p));

    return fx::renderOutput (*kernels, scratch.getArrayOfReadPointers(), left, right, numSamples,
                             fx::OutputSettings::from (p), time, sampleRate, pumpGain, volumeGain);
}
} // namespace mlx
