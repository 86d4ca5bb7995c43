#include "engine/PluginProcessor.h"

#include "core/ParamIndex.h"

#include <cmath>

namespace
{
// Positions beyond this many quarter notes (millennia at any tempo) are treated as
// absent, so step arithmetic stays in range.
constexpr double maxHostPpq = 1.0e12;
} // namespace

void MarlockProcessor::takeSnapshot()
{
    for (size_t i = 0; i < paramSnapshot.size(); ++i)
        paramSnapshot[i] = rawParams[i]->load();

    using namespace mlx;
    chordShape.type = choice (pChord);
    chordShape.voicing = choice (pVoicing);
    chordShape.inversion = choice (pInversion);
    chordShape.octave = choice (pOctave);
    chordShape.lowRoot = choice (pLowRoot);
    chordShape.strumMs = param (pStrum);
    chordShape.human = param (pHuman) * 0.01f;

    auto& s = synthSettings;
    s.source = choice (pSource);
    s.color = param (pColor) * 0.01f;
    s.detune = param (pDetune) * 0.01f;
    s.noise = param (pNoise) * 0.01f;
    s.drift = param (pDrift) * 0.01f;
    s.width = param (pWidth) * 0.01f;
    s.filterType = choice (pFilterType);
    s.character = choice (pFilterCharacter);
    s.fat = toggle (pFat);
    s.cutoffHz = param (pCutoff);
    s.resonance = param (pResonance) * 0.01f;
    s.envAmount = param (pEnvAmount) * 0.01f;
    s.filterDecayMs = param (pSnap);
    s.attackMs = param (pAttack);
    s.decayMs = param (pDecay);
    s.sustain = param (pSustain) * 0.01f;
    s.releaseMs = param (pRelease);
    s.glideMs = param (pGlide);
    s.velocityAmount = param (pVelocity) * 0.01f;
    s.playMode = choice (pPlayMode);
    s.pitchBend = pitchBend;
    s.modWheel = modWheel;
}

void MarlockProcessor::readTransport()
{
    hostPlaying = false;
    hostPpq = 0.0;
    bpm = 120.0;

    auto* head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (! position.hasValue())
        return;

    // What is not finite (or absurdly far) counts as absent.
    if (const auto tempo = position->getBpm(); tempo.hasValue() && std::isfinite (*tempo))
        bpm = *tempo < 20.0 ? 20.0 : std::min (*tempo, 999.0);

    hostPlaying = position->getIsPlaying();
    if (hostPlaying)
    {
        const auto ppq = position->getPpqPosition();
        if (ppq.hasValue() && std::isfinite (*ppq) && std::abs (*ppq) <= maxHostPpq)
            hostPpq = *ppq;
        else
            hostPlaying = false;
    }
}

void MarlockProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    if (chunkSize <= 0 || buffer.getNumChannels() == 0)
    {
        // Not prepared yet: nothing can be rendered, and nothing of ours changes.
        buffer.clear();
        midi.clear();
        return;
    }

    blockSamples = n;
    {
        // The on-screen keyboard's merge takes the framework's own lock, by design.
        [[maybe_unused]] const mlx::FrameworkLockScope frameworkLock;
        keyboardState.processNextMidiBuffer (midi, 0, n, true);
    }
    takePendingPattern();
    takeSnapshot();
    readTransport();

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    if (n == 0)
    {
        // A MIDI-only block: its events are still handled, so no key release is lost.
        processChunk (left, right, 0, midi, 0);
    }
    for (int s = 0; s < n; s += chunkSize)
        processChunk (left + s, right != nullptr ? right + s : nullptr, std::min (n - s, chunkSize), midi, s);

    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    // Incoming events never pass through: the host's buffer gets the generated ones.
    mlx::emitMidiOut (midiOutQueue, outNoteCounts, midiOut.start(), n);
    midiOut.handOver (midi);
    publishSoundingNotes();
}

void MarlockProcessor::publishSoundingNotes()
{
    std::uint64_t mask[2] {};
    for (const auto& v : synth.voices)
    {
        if (! v.active || v.releasing || v.startDelay != 0)
            continue;
        const int note = juce::jlimit (0, 127, juce::roundToInt (v.targetPitch));
        mask[note / 64] |= std::uint64_t (1) << (note % 64);
    }
    soundingNotes[0] = mask[0];
    soundingNotes[1] = mask[1];
}

void MarlockProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (! buffer.hasBeenCleared())
        buffer.clear();

    // Keys released while bypassed still end their chords, so nothing is left
    // sounding when bypass ends.
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOff() || message.isAllNotesOff() || message.isAllSoundOff()
            || message.isSustainPedalOff())
            handleMidi (message, 0);
    }

    midiOutQueue.clear();
    synth.forgetMidiNotes();
    if (chunkSize > 0)
    {
        mlx::closeOpenNotes (outNoteCounts, midiOut.start());
        midiOut.handOver (midi);
    }
    else
    {
        midi.clear();
        mlx::closeOpenNotes (outNoteCounts, midi); // not prepared: nothing was ever sent
    }
}
