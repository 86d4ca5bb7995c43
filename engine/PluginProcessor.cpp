/*
 * Sets up the plug-in and keeps the parameters, pattern and preset comparison that the editor's
 * side works with. The constructor links the parameters and loads a starting preset, and
 * prepareToPlay sizes buffers and prepares the engine. Pattern edits go through a mailbox:
 * setPattern leaves a copy under a spin lock, and takePendingPattern passes it to the performance
 * without waiting.
 */
#include "engine/PluginProcessor.h"

#include "presets/PresetList.h"
#include "core/ParamIndex.h"

MarlockProcessor::MarlockProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "MARLOCK", mlx::createLayout())
{
    const auto& table = mlx::specs();
    // The pointers are looked up once, so later reads are plain atomic loads without a search by
    // id.
    for (int i = 0; i < mlx::numParams; ++i)
        rawParams[(size_t) i] = apvts.getRawParameterValue (table[(size_t) i].id);

    instrument.setMidiOut (&midiOutQueue);

    for (const auto& preset : mlx::factoryPresets())
    {
        if (preset.name == "Golden Ripple")
        {
            loadPreset (preset);
            break;
        }
    }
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
    midiOut.prepare();

    // The widest copy of the vector kernels this processor runs, chosen once here.
    instrument.prepare (newSampleRate, chunkSize, rawParams[(size_t) mlx::pVolume]->load(),
                        mlx::kernelsFor (mlx::simd::hostLevel()));

    performance.prepare (newSampleRate);
    keyboardState.reset();

    // Room for a large block of events, so a block with malformed ones allocates nothing.
    checkedMidi.ensureSize (16384);
}

void MarlockProcessor::takePendingPattern()
{
    if (! patternPending.load())
        return;
    const juce::SpinLock::ScopedTryLockType lock (patternLock);
    if (! lock.isLocked())
        return; // the editor is writing: play the old pattern for this block
    performance.setPattern (pendingPattern);
    // Cleared while the lock is still held; if the lock was busy the flag stays set and a later
    // call tries again.
    patternPending = false;
}

void MarlockProcessor::setParam (int index, float value)
{
    if (index < 0 || index >= mlx::numParams)
        return;
    auto* param = apvts.getParameter (mlx::specs()[(size_t) index].id);
    if (param == nullptr)
        return;

    // The value is made legal in its own units first, then converted to the 0..1 range the host
    // expects.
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
        // The tolerance is a thousandth of the range, with the range taken as at least 1: a 0..100
        // parameter allows 0.1, a 0..0.5 one 0.001.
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
    // Raised only after the copy is complete. Raised earlier, the audio thread could take the old
    // pattern, clear the flag and miss the new one.
    patternPending = true;
    patternBroadcaster.sendChangeMessage();
}
