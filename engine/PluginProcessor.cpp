#include "engine/PluginProcessor.h"

#include "engine/FxParams.h"
#include "engine/OutputStage.h"

MarlockProcessor::MarlockProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "MARLOCK", mlx::createLayout())
{
    const auto& table = mlx::specs();
    for (int i = 0; i < mlx::numParams; ++i)
        rawParams[(size_t) i] = apvts.getRawParameterValue (table[(size_t) i].id);
}

MarlockProcessor::~MarlockProcessor() = default;

bool MarlockProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
           && layouts.getMainInputChannelSet().size() == 0;
}

void MarlockProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    chunkSize = juce::jmax (samplesPerBlock, 512);
    sampleRate = newSampleRate;

    if (scratch.getNumChannels() != 6 || scratch.getNumSamples() != chunkSize)
    {
        scratch.setSize (6, chunkSize);
        scratch.clear();
    }

    drive.prepare (newSampleRate);
    chorus.prepare (newSampleRate);
    echo.prepare (newSampleRate);
    space.prepare (newSampleRate);

    // Playback starts at the set level, without a glide.
    pumpGain = 1.0f;
    volumeGain = mlx::fx::volumeGainFor (rawParams[(size_t) mlx::fx::param::volume]->load());

    keyboardState.reset();
    sequencerPlaying = false;
}

void MarlockProcessor::takePendingPattern()
{
    if (! patternPending.load())
        return;
    const juce::SpinLock::ScopedTryLockType lock (patternLock);
    if (! lock.isLocked())
        return; // the editor is writing: play the old pattern for this block
    audioPattern = pendingPattern;
    patternPending = false;
}

void MarlockProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    takePendingPattern();
    buffer.clear();
    midi.clear();
}

void MarlockProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}

juce::AudioProcessorEditor* MarlockProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void MarlockProcessor::getStateInformation (juce::MemoryBlock&) {}

void MarlockProcessor::setStateInformation (const void*, int) {}

void MarlockProcessor::setParam (int index, float value)
{
    if (index < 0 || index >= mlx::numParams)
        return;
    auto* param = apvts.getParameter (mlx::specs()[(size_t) index].id);
    if (param == nullptr)
        return;

    const float n = param->convertTo0to1 (mlx::legalValue (index, value));
    param->beginChangeGesture();
    param->setValueNotifyingHost (n);
    param->endChangeGesture();
}

mlx::ParamValues MarlockProcessor::currentValues() const
{
    mlx::ParamValues values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = rawParams[i]->load();
    return values;
}

bool MarlockProcessor::soundChangedSincePreset() const
{
    if (presetKey.isEmpty())
        return false;

    const auto& table = mlx::specs();
    for (size_t i = 0; i < (size_t) mlx::numParams; ++i)
    {
        const float threshold = juce::jmax (table[i].max - table[i].min, 1.0f) * 0.001f;
        if (std::abs (rawParams[i]->load() - presetValues[i]) > threshold)
            return true;
    }
    return pattern != presetPattern;
}

void MarlockProcessor::setPattern (const mlx::Pattern& p)
{
    pattern = p;
    {
        const juce::SpinLock::ScopedLockType lock (patternLock);
        pendingPattern = p;
    }
    patternPending = true;
    patternBroadcaster.sendChangeMessage();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarlockProcessor();
}
