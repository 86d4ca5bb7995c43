#include "engine/PluginProcessor.h"

#include "core/ParamIndex.h"
#include "engine/OutputStage.h"

// After the synth: drive and chorus on the dry pair, the tape echo on its send, the
// space reverb on its send plus the echo's share, then the output stage.
void MarlockProcessor::runEffects (float* left, float* right, int numSamples)
{
    using namespace mlx;
    float* ch[6];
    for (int c = 0; c < 6; ++c)
        ch[c] = scratch.getWritePointer (c);

    drive.process (ch[0], ch[1], numSamples, param (pDrive));
    chorus.process (ch[0], ch[1], numSamples, param (pChorus));
    echo.process (ch[2], ch[3], numSamples, fx::TapeEcho::settingsFrom (paramSnapshot), bpm);
    fx::feedSpaceSend (ch[4], ch[5], ch[2], ch[3], numSamples, param (pSpaceSend), param (pEchoToSpace));
    space.process (ch[4], ch[5], numSamples, twk::space::SpaceReverb::settingsFrom (paramSnapshot));

    const float peak = fx::renderOutput (scratch.getArrayOfReadPointers(), left, right, numSamples,
                                         fx::OutputSettings::from (paramSnapshot), { chunkPpq, beatsPerSample },
                                         sampleRate, pumpGain, volumeGain);
    outputPeak = std::max (0.9f * outputPeak.load(), peak);
}
