/*
 * Turns chord events into running voices and keeps the MIDI output in step with them. start builds
 * the chord, draws each note's timing, velocity and detune, then either takes voices from the pool
 * or, in MONO and LEGATO, carries on those of the previous chord; startVoice sets each one up. A
 * voice's reportedNote is the note whose end is still owed to the MIDI queue, and pendingNote is
 * one not yet announced. Queued times come from position(), so beginChunk has to run before a
 * chunk's starts and releases.
 */
#include "engine/Synth.h"

#include "engine/ChordBuilder.h"

#include <algorithm>
#include <cmath>

namespace mlx
{
namespace
{
// Stereo position of chord note i, lowest first.
constexpr float panPattern[8] { 0.0f, -0.55f, 0.55f, -0.3f, 0.3f, -0.8f, 0.8f, 0.0f };

// The floor of 1 matters because a MIDI note-on with velocity 0 means note-off.
int midiVelocity (float velocity) noexcept
{
    return std::clamp ((int) std::lround (velocity * 127.0f), 1, 127);
}

bool startsInPhase (int source) noexcept
{
    return source == SynthSettings::organ || source == SynthSettings::keys || source == SynthSettings::glass;
}
} // namespace

Synth::Synth()
{
    setSampleRate (sampleRate);
}

// The coefficient is stored in each voice and startVoice does not set it, so this must run again
// whenever the rate changes. At 44100 Hz it comes to about 0.00426.
void Synth::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    const double t = std::tan (2.0 * M_PI * 30.0 / newSampleRate);
    const auto coef = (float) (t / (1.0 + t));
    for (auto& v : voices)
        v.acidHpCoef = coef;
}

void Synth::reset() noexcept
{
    for (auto& v : voices)
    {
        // The note-off has to be queued before reportedNote is cleared below, or the receiver
        // would keep the note hanging.
        if (v.reportedNote >= 0)
            queueNoteOff (v.reportedNote, position());
        v.active = false;
        v.reportedNote = -1;
        v.pendingNote = -1;
        v.clearFilterStates();
    }
    chordNotes.fill (0);
    chordCount = 0;
    lowRootIndex = -1;
    // With no previous notes the next chord starts without a glide, and with no last event a MONO
    // or LEGATO chord finds no voices to carry on.
    previousCount = 0;
    lastEventId = -1;
}

void Synth::beginChunk (int offset) noexcept
{
    chunkOffset = offset;
    renderedTo = 0;
}

void Synth::releaseEvent (int eventId) noexcept
{
    for (auto& v : voices)
        if (v.active && ! v.releasing && v.eventId == eventId)
            releaseVoice (v);
}

void Synth::releaseAll() noexcept
{
    for (auto& v : voices)
        if (v.active && ! v.releasing)
            releaseVoice (v);
}

int Synth::activeVoiceCount() const noexcept
{
    int count = 0;
    for (const auto& v : voices)
        count += v.active ? 1 : 0;
    return count;
}

NoteMask Synth::soundingNotes() const noexcept
{
    NoteMask mask {};
    for (const auto& v : voices)
    {
        if (! v.active || v.releasing || v.startDelay != 0)
            continue;
        // The target pitch is used, so a gliding voice already counts as the note it is heading
        // for. Note 69, for example, sets bit 5 of word 1.
        const int note = juce::jlimit (0, 127, juce::roundToInt (v.targetPitch));
        mask[(size_t) note / 64] |= std::uint64_t (1) << (note % 64);
    }
    return mask;
}

// No note-offs are queued here, and a later release of these voices sends none either.
void Synth::forgetMidiNotes() noexcept
{
    for (auto& v : voices)
        v.reportedNote = v.pendingNote = -1;
}

void Synth::queueNoteOff (int note, int time) noexcept
{
    if (midiOut != nullptr && note >= 0 && note < 128)
        midiOut->push ({ time, 0, MidiOutEvent::noteOff, (std::uint8_t) note });
}

bool Synth::queueNoteOn (int note, float velocity, int time) noexcept
{
    if (midiOut == nullptr || note < 0 || note > 127)
        return false;
    // The count grows only if the queue took the event. Callers set reportedNote on that result,
    // so a note that was never announced is not later ended.
    const int before = midiOut->count;
    midiOut->push ({ time, midiVelocity (velocity), MidiOutEvent::noteOn, (std::uint8_t) note });
    return midiOut->count > before;
}

void Synth::releaseVoice (Voice& v) noexcept
{
    v.releasing = true;
    v.stage = releaseStage;
    v.pendingNote = -1; // a voice still waiting to sound never sends its note-on
    if (v.reportedNote >= 0)
        queueNoteOff (v.reportedNote, position());
    v.reportedNote = -1;
}

// Picks a free voice first, then the quietest releasing one, then the one started longest ago. The
// result may still be active and owe a note-off, which startVoice sends.
Synth::Voice& Synth::takeVoice() noexcept
{
    for (auto& v : voices)
        if (! v.active)
            return v;

    Voice* quietest = nullptr;
    for (auto& v : voices)
        if (v.releasing && (quietest == nullptr || v.level < quietest->level))
            quietest = &v;
    if (quietest != nullptr)
        return *quietest;

    Voice* oldest = &voices[0];
    for (auto& v : voices)
        if (v.age < oldest->age)
            oldest = &v;
    return *oldest;
}

void Synth::start (const ChordEvent& event, const ChordShape& shape, const SynthSettings& settings) noexcept
{
    const auto chord = buildChord (shape, event.root);
    const int count = chord.count;
    chordNotes = chord.notes;
    chordCount = count;
    lowRootIndex = chord.lowRootIndex;
    chordRoot = event.root;

    int delays[8] {};
    float velocities[8] {};
    float cents[8] {};
    float pans[8] {};
    for (int i = 0; i < count; ++i)
    {
        // Three numbers are drawn per note even when human is 0. At human 1 they give up to 14 ms
        // of delay, 12 % of velocity either way and 5 cents either way. With a 20 ms strum at
        // 48000 Hz and human 0, note 3 waits about 2880 samples.
        const float u1 = random.nextFloat();
        const float u2 = random.nextFloat();
        const float u3 = random.nextFloat();
        delays[i] = (int) (i * (double) shape.strumMs * 0.001 * sampleRate
                           + (double) u1 * (double) shape.human * 0.014 * sampleRate);
        velocities[i] = std::clamp (event.velocity * (1.0f + (2.0f * u2 - 1.0f) * shape.human * 0.12f), 0.05f, 1.0f);
        cents[i] = (2.0f * u3 - 1.0f) * shape.human * 5.0f;
        pans[i] = panPattern[i] * settings.width;
    }

    // Dividing by the square root keeps the summed power of unrelated notes level: one note gets
    // 0.36, four get 0.18 each. The max avoids dividing by zero for an empty chord.
    const float noteGain = 0.36f / std::sqrt ((float) std::max (count, 1));
    const bool glide = settings.glideMs > 0.5f;
    const int rootTop = event.root + 12 * std::clamp (shape.octave, -2, 2);

    // Runs after each startVoice, which leaves these two fields alone, so a reused voice would
    // otherwise keep its old role. With the root at 57, octave 1 and a low root at 45, the offset
    // is 69 - 45 = 24 semitones.
    auto finishVoice = [&] (Voice& v, int i)
    {
        v.isLowRoot = i == chord.lowRootIndex;
        v.lowRootOffset = v.isLowRoot ? (float) std::max (0, rootTop - chord.notes[(size_t) i]) : 0.0f;
    };

    auto startFresh = [&] (int i)
    {
        auto& v = takeVoice();
        // Marking a stolen voice inactive makes startVoice reset its phases, level and filters as
        // for a new one.
        v.active = false;
        const int note = chord.notes[(size_t) i];
        // A chord larger than the last one glides its extra notes from the last previous note:
        // after three notes, note index 4 starts from index 2.
        const float from = (glide && previousCount != 0) ? previousNotes[(size_t) std::min (i, previousCount - 1)]
                                                         : (float) note;
        startVoice (v, i, note, from, event, settings, delays[i], velocities[i], cents[i], pans[i], noteGain, true);
        finishVoice (v, i);
    };

    if (settings.playMode != SynthSettings::mono && settings.playMode != SynthSettings::legato)
    {
        for (int i = 0; i < count; ++i)
            startFresh (i);
    }
    else
    {
        // Voices of the last MONO or LEGATO chord are matched by note index, including those
        // already releasing.
        Voice* slots[8] {};
        if (lastEventId >= 0)
            for (auto& v : voices)
                if (v.active && v.eventId == lastEventId && v.noteIndex >= 0 && v.noteIndex < 8)
                    slots[v.noteIndex] = &v;

        bool anyHeld = false;
        for (auto* v : slots)
            anyHeld = anyHeld || (v != nullptr && ! v->releasing);
        // LEGATO restarts the envelopes when no matched voice is still held, since there is
        // nothing to tie to.
        const bool retrigger = settings.playMode == SynthSettings::mono || ! anyHeld;

        for (int i = 0; i < count; ++i)
        {
            if (auto* v = slots[i])
            {
                // Emptying the slot leaves only surplus voices for the release loop below: going
                // from four notes to three releases index 3.
                slots[i] = nullptr;
                startVoice (*v, i, chord.notes[(size_t) i], v->pitch, event, settings,
                            retrigger ? delays[i] : 0, velocities[i], cents[i], pans[i], noteGain, retrigger);
                finishVoice (*v, i);
            }
            else
            {
                startFresh (i);
            }
        }

        for (auto* v : slots)
            if (v != nullptr)
                releaseVoice (*v);

        // Set only after the search above, which needs the previous chord's id.
        lastEventId = event.id;
    }

    previousCount = count;
    for (int i = 0; i < count; ++i)
        previousNotes[(size_t) i] = (float) chord.notes[(size_t) i];
}

void Synth::startVoice (Voice& v, int noteIndex, int note, float fromPitch, const ChordEvent& event,
                        const SynthSettings& settings, int delaySamples, float velocity, float cents,
                        float pan, float noteGain, bool retrigger) noexcept
{
    // Both flags must be read before active and releasing are overwritten below.
    const bool wasActive = v.active;
    // A released voice cannot carry a held legato note on: its release would fade it out
    // under the held key with its new note-on never ended. It starts again instead.
    const bool wasReleasing = wasActive && v.releasing;
    v.active = true;
    v.releasing = false;
    v.eventId = event.id;
    v.noteIndex = noteIndex;
    v.age = ++ageCounter;
    v.targetPitch = (float) note;
    v.pitch = settings.glideMs > 0.5f ? fromPitch : (float) note;
    v.velocity = velocity;
    v.humanCents = cents;
    v.cutoffOffset = event.cutoffOffset;
    v.echoSend = event.echoSend;
    v.spaceSend = event.spaceSend;

    const float vel = std::clamp (velocity, 0.0f, 1.0f);
    // At velocity 0.5 the curve gives about 0.406; with velocityAmount 0.5 the gain is then about
    // 0.703 of noteGain, and with 0 velocity has no effect.
    v.gain = (1.0f - (1.0f - std::pow (vel, 1.3f)) * settings.velocityAmount) * noteGain;

    // Equal-power panning scaled so that the centre gives 1 on both sides and hard left gives
    // about 1.414 and 0.
    const float theta = (std::clamp (pan, -1.0f, 1.0f) + 1.0f) * (float) M_PI / 4.0f;
    v.panLeft = std::sqrt (2.0f) * std::cos (theta);
    v.panRight = std::sqrt (2.0f) * std::sin (theta);

    // The start delay is added so that a strummed note keeps its full length; -1 stands for no
    // gate.
    v.gate = event.gateSamples > 0 ? event.gateSamples + delaySamples : -1;

    // A voice that was already active skips this and keeps its phases, level and filter states,
    // which avoids a jump in the sound.
    if (! wasActive)
    {
        if (startsInPhase (settings.source))
        {
            v.phase1 = v.phase2 = 0.0f;
        }
        else
        {
            v.phase1 = random.nextFloat();
            v.phase2 = random.nextFloat();
        }
        v.subPhase1 = v.subPhase2 = v.modPhase1 = v.modPhase2 = 0.0f;
        v.lfoPhase = random.nextFloat();
        v.lfoRate = random.nextFloat() * 0.45f + 0.35f;
        v.level = 0.0f;
        v.filterEnv = 0.0f;
        v.drift1 = v.driftTarget1 = (2.0f * random.nextFloat() - 1.0f) * 7.0f * settings.drift;
        v.drift2 = v.driftTarget2 = (2.0f * random.nextFloat() - 1.0f) * 7.0f * settings.drift;
        v.driftCutoff = v.driftTargetCutoff = (2.0f * random.nextFloat() - 1.0f) * 1.5f * settings.drift;
        v.driftCountdown = 0;
        // Derived from the age, so the voices of one chord get different seeds; the low bit keeps
        // the seed from being zero.
        v.noiseState = ((std::uint32_t) v.age * 0x9E3779B1u) | 1u;
        v.clearFilterStates();
    }

    const bool validNote = note >= 0 && note <= 127;
    const int time = position();

    if (! wasActive || retrigger || wasReleasing)
    {
        v.startDelay = delaySamples;
        v.stage = attackStage;
        v.filterAttack = 1.0f;
        v.fmEnv = v.tineEnv = v.percEnv = v.clickEnv = 1.0f;

        if (midiOut != nullptr)
        {
            if (v.reportedNote >= 0)
                queueNoteOff (v.reportedNote, time);
            v.reportedNote = -1;
            // The note-on is only left pending, so a release during the start delay can still
            // cancel it.
            v.pendingNote = validNote ? note : -1;
            v.pendingVelocity = velocity;
        }
        return;
    }

    // Legato: the voice sounds on; only its MIDI note follows the new chord.
    if (midiOut == nullptr)
        return;

    if (v.reportedNote >= 0)
    {
        if (v.reportedNote == note)
            return;
        const int old = v.reportedNote;
        // The new note-on goes out before the old note-off, so the two overlap and the receiver
        // can play them legato. Clearing reportedNote first leaves nothing owed if the queue
        // refuses the new note. An unchanged note has already returned above and is simply held.
        v.reportedNote = -1;
        if (validNote && queueNoteOn (note, velocity, time))
            v.reportedNote = note;
        queueNoteOff (old, time);
    }
    else if (v.pendingNote >= 0 || v.startDelay > 0)
    {
        // The voice has not announced a note yet, so the waiting one is replaced and the old pitch
        // is never sent.
        v.pendingNote = validNote ? note : -1;
        v.pendingVelocity = velocity;
    }
    else if (validNote && queueNoteOn (note, velocity, time))
    {
        // Reached when a sounding voice has neither a reported nor a pending note, as after
        // forgetMidiNotes; its new note is announced at once.
        v.reportedNote = note;
    }
}
} // namespace mlx
