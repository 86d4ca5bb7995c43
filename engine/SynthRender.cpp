/*
 * Renders the active voices of a slice into the dry, echo and space outputs. Settings are first
 * reduced to per-call constants, then voices go through in groups: start delays, envelopes,
 * control blocks, and finally the kernels that make and mix the sound. The envelope run decides
 * where a voice's sound ends and how many control blocks it needs, so it must precede the loop
 * that fills the slice's frequencies. Note-ons and note-offs are queued along the way at their
 * sample positions.
 */
#include "engine/Synth.h"

#include "engine/SineTable.h"
#include "engine/SynthEnvelope.h"
#include "engine/SynthTables.h"
#include "engine/SynthSlices.h"
#include "engine/filters/Saturator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace mlx
{
namespace
{
// Computes what is equal for all voices once per call, so that the exponentials and logarithms
// stay out of the voice loops.
SynthCallValues makeCallValues (const SynthSettings& s, double sampleRate) noexcept
{
    SynthCallValues cv {};
    const float sr = (float) sampleRate;
    const float c = std::clamp (s.color, 0.0f, 1.0f);
    cv.sine = sineTable().data();
    cv.sr = sr;
    cv.halfRate = 0.45f * sr;
    cv.color = c;
    // The level rises by this much per sample: 2 ms at 48 kHz is 96 samples, so 1/96. An attack
    // shorter than one sample counts as one.
    cv.attackStep = 1.0f / std::max (1.0f, s.attackMs * 0.001f * sr);
    // Per-sample factor that brings a value down to about 1 % after the given time, as exp(-4.6)
    // is about 0.01. The 0.5 ms floor keeps the divisor above zero.
    auto timeCoef = [sr] (float ms) { return std::exp (-4.6f / (std::max (ms, 0.5f) * 0.001f * sr)); };
    cv.decayCoef = timeCoef (s.decayMs);
    cv.releaseCoef = timeCoef (s.releaseMs);
    cv.filterCoef = timeCoef (s.filterDecayMs);
    // Applied once per 16-sample control block: 48 is 3 times 16, so after the glide time about 5
    // % of the distance is left. At 0.5 ms or less the factor is 1 and the pitch jumps.
    cv.glideFactor = s.glideMs > 0.5f ? 1.0f - std::exp (-48.0f / (s.glideMs * 0.001f * sr)) : 1.0f;
    cv.driftSmoothing = 1.0f - std::exp (-16.0f / (0.25f * sr));
    // Cutoff as a note number, so that modulation can be added in semitones: 440 Hz is 69, 1400 Hz
    // about 89.
    cv.cutoffNote = 69.0f + 12.0f * std::log2 (std::max (s.cutoffHz, 20.0f) / 440.0f);
    cv.cutoffMax = std::min (20000.0f, 0.45f * sr);
    // Width 0 gives 1, which makes both channels equal; width 1 leaves 0.25 of the other
    // oscillator in each.
    cv.mixSide = 1.0f - 0.75f * std::clamp (s.width, 0.0f, 1.0f);
    cv.mixScale = 1.0f / (1.0f + cv.mixSide);
    // Total spread in cents between the two oscillators, finer at low settings: 0.3 gives about
    // 4.9, 1 gives 30.
    cv.detune = s.detune > 0.0f ? 30.0f * std::pow (std::min (1.0f, s.detune), 1.5f) : 0.0f;
    cv.noise = s.noise * 0.35f;

    // Colour blends between three rows. Stopping at 1.999 keeps row at 1 or below, so row + 1
    // stays within them; colour 0.3 gives row 0 and a blend of 0.6.
    const float x = std::clamp (2.0f * c, 0.0f, 1.999f);
    const int row = (int) x;
    const float f = x - (float) row;
    float sum = 0.0f;
    for (int k = 0; k < 7; ++k)
    {
        cv.organLevels[k] = registrations[row][k] + f * (registrations[row + 1][k] - registrations[row][k]);
        sum += cv.organLevels[k];
    }
    // The levels add up to 1.6 at any colour, so the blend does not change their total.
    for (auto& level : cv.organLevels)
        level *= 1.6f / sum;

    cv.keysIndexCoef = 1.0f - std::exp (-1.0f / (0.45f * sr));
    cv.keysTineCoef = std::exp (-1.0f / (0.035f * sr));
    cv.glassIndexCoef = 1.0f - std::exp (-1.0f / (1.2f * sr));
    cv.percCoef = std::exp (-1.0f / (0.18f * sr));
    cv.clickCoef = std::exp (-1.0f / (0.003f * sr));
    cv.keysIndexScale = 0.6f + 2.6f * c;
    cv.glassIndexScale = 0.3f + 2.4f * c;
    cv.fatCoef = 1.0f - std::exp (-2.0f * (float) M_PI * 150.0f / sr);
    cv.lfoStep = 1.0f / sr;

    cv.filter = filters::makeFilterSetup (s.filterType, s.character, s.resonance, false);
    cv.lowRootFilter = filters::makeFilterSetup (s.filterType, s.character, s.resonance, true);
    return cv;
}

} // namespace

void Synth::render (float* dryLeft, float* dryRight, float* echoLeft, float* echoRight,
                    float* spaceLeft, float* spaceRight, int start, int count,
                    const SynthSettings& settings) noexcept
{
    if (count <= 0)
        return;
    // The first call renders exactly one full slice, the second carries on behind it and splits
    // again if needed.
    if (count > maxSlice) // the voice slices hold one slice
    {
        render (dryLeft, dryRight, echoLeft, echoRight, spaceLeft, spaceRight, start, maxSlice, settings);
        render (dryLeft, dryRight, echoLeft, echoRight, spaceLeft, spaceRight, start + maxSlice,
                count - maxSlice, settings);
        return;
    }

    // Decaying envelopes and filter tails reach subnormal values, which cost many
    // times a normal operation; the render flushes them whoever calls it.
    const juce::ScopedNoDenormals noDenormals;

    SynthCallValues cv = makeCallValues (settings, sampleRate);
    const int source = (settings.source >= 0 && settings.source <= SynthSettings::vox) ? settings.source
                                                                                        : (int) SynthSettings::analog;
    if (source == SynthSettings::vox)
    {
        // The same blend over four vowels; 2.999 keeps i + 1 at 3 or below.
        const float x = std::clamp (3.0f * cv.color, 0.0f, 2.999f);
        const int i = (int) x;
        const float f = x - (float) i;
        static constexpr float damping[3] { 0.2f, 0.125f, 0.0909091f };
        static constexpr float gains[3] { 1.0f, 0.62f, 0.32f };
        for (int n = 0; n < 3; ++n)
        {
            // The cap at 0.45 of the sample rate keeps the angle below a quarter turn, where the
            // tangent is finite and positive.
            const float hz = std::min (vowels[i][n] + f * (vowels[i + 1][n] - vowels[i][n]), cv.halfRate);
            formantG[n] = std::tan ((float) M_PI * hz / cv.sr);
            formantK[n] = damping[n];
            formantGain[n] = gains[n];
            cv.formant[n] = filters::SvfCoefficients::make (formantG[n], formantK[n]);
            cv.formantScale[n] = 3.0f * formantGain[n] * formantK[n];
        }
    }
    sliceBase = chunkOffset + start;

    const float halfDetune = cv.detune * 0.5f;
    const float cutoffBase = cv.cutoffNote + settings.move + 36.0f * settings.modWheel;
    const float sustain = settings.sustain;
    const float decayStep = 1.0f - cv.decayCoef;

    // Voices go through in groups of up to 16: their envelopes, then their control
    // blocks in voice order, then their sources and filters a pack of voices at a time
    // and each voice into the outputs in voice order (the kernels).
    constexpr int groupSize = 16;
    VoiceSlice slices[groupSize];
    int used = 0;
    float* const out[6] { dryLeft + start, dryRight + start, echoLeft + start,
                          echoRight + start, spaceLeft + start, spaceRight + start };

    const EnvelopeSteps steps { cv.attackStep, sustain, decayStep, cv.releaseCoef, cv.filterCoef };
    EnvelopeRun runs[groupSize];

    // A group at a time: the start delays, then the envelopes side by side (they depend
    // on nothing else), then in voice order the MIDI notes, the drift draws and the
    // control blocks, then the group's sources and filters.
    for (int next = 0; next < numVoices;)
    {
        struct Member
        {
            Voice* voice;
            int skip;
            int slice; // -1: silent for the whole slice
        };
        // Sized for all voices, not for a group: voices still waiting out their delay are members
        // too but take no slice.
        Member members[numVoices];
        int numMembers = 0;
        for (; next < numVoices && used < groupSize; ++next)
        {
            Voice& v = voices[(size_t) next];
            if (! v.active)
                continue;

            // Strum and humanize delay: the note-on goes out where the voice starts sounding.
            const int skip = std::min (v.startDelay, count);
            // With a delay of 100 and slices of 64 samples, the first slice takes 64 and stays
            // silent, the second sounds from sample 36.
            v.startDelay -= skip;
            // The gate runs during the delay too, but keeps at least one sample, so the delay
            // alone cannot end it.
            if (v.gate > 0)
                v.gate = std::max (1, v.gate - skip);
            const bool sounds = skip < count;
            members[numMembers++] = { &v, skip, sounds ? used : -1 };
            if (! sounds)
                continue;

            VoiceSlice& sl = slices[used];
            sl.voice = &v;
            sl.setup = v.isLowRoot ? &cv.lowRootFilter : &cv.filter;
            // An empty range until the envelope run supplies the end.
            sl.from = sl.to = skip;
            runs[used].voice = &v;
            runs[used].amp = sl.amp;
            runs[used].from = skip;
            runs[used].count = count;
            ++used;
        }

        kernels->runEnvelopes (runs, used, steps);

        // Voice order matters here: all voices draw from one random generator, so another order
        // would give them other drift values.
        for (int m = 0; m < numMembers; ++m)
        {
            Voice& v = *members[m].voice;
            // This includes a voice whose delay ends exactly with the slice: it has no sound yet,
            // but its note-on is queued for the sample after the slice.
            if (v.startDelay == 0 && v.pendingNote >= 0)
            {
                // Remembered only when the queue took the note-on, so that a note-off is sent only
                // for a note that was reported.
                if (queueNoteOn (v.pendingNote, v.pendingVelocity, sliceBase + members[m].skip))
                    v.reportedNote = v.pendingNote;
                v.pendingNote = -1;
            }
            if (members[m].slice < 0)
                continue;
            const EnvelopeRun& run = runs[members[m].slice];
            VoiceSlice& sl = slices[members[m].slice];
            sl.to = run.to;

            if (run.releasedAt >= 0) // the gate ran out within the slice
            {
                v.pendingNote = -1;
                if (v.reportedNote >= 0)
                    queueNoteOff (v.reportedNote, sliceBase + run.releasedAt);
                v.reportedNote = -1;
            }

            // Softer notes lower the cutoff, in semitones: velocity 0.5 at an amount of 0.6 takes
            // off 9.
            const float velocityCut = 30.0f * (1.0f - v.velocity) * settings.velocityAmount;
            for (int block = 0; block < run.blocks; ++block)
            {
                // Control rate: glide, drift, oscillator and filter frequencies.
                v.pitch += (v.targetPitch - v.pitch) * cv.glideFactor;
                // The countdown is in control blocks, hence the factor 1/16. New targets come
                // every 0.25 to 0.6 s, at 48 kHz 750 to 1800 blocks: up to 7 cents per oscillator
                // and 1.5 semitones of cutoff at full drift.
                if (v.driftCountdown <= 1)
                {
                    v.driftCountdown = (int) ((random.nextFloat() * 0.35f + 0.25f) * cv.sr * 0.0625f);
                    v.driftTarget1 = (2.0f * random.nextFloat() - 1.0f) * 7.0f * settings.drift;
                    v.driftTarget2 = (2.0f * random.nextFloat() - 1.0f) * 7.0f * settings.drift;
                    v.driftTargetCutoff = (2.0f * random.nextFloat() - 1.0f) * 1.5f * settings.drift;
                }
                else
                {
                    --v.driftCountdown;
                }
                v.drift1 += (v.driftTarget1 - v.drift1) * cv.driftSmoothing;
                v.drift2 += (v.driftTarget2 - v.drift2) * cv.driftSmoothing;
                v.driftCutoff += (v.driftTargetCutoff - v.driftCutoff) * cv.driftSmoothing;

                const float base = v.pitch + settings.pitchBend + v.humanCents * 0.01f;
                // The oscillators sit half the detune below and above the pitch; cents times 0.01
                // are semitones.
                const float f1 = 440.0f * std::exp2 ((base + (v.drift1 - halfDetune) * 0.01f - 69.0f) / 12.0f);
                const float f2 = 440.0f * std::exp2 ((base + (v.drift2 + halfDetune) * 0.01f - 69.0f) / 12.0f);

                // Key tracking: half an octave per octave around note 60, the low root as if at the root.
                const float cutNote = cutoffBase + 0.5f * (v.pitch + v.lowRootOffset - 60.0f)
                                      + settings.envAmount * run.filterEnvAt[block] * 60.0f - velocityCut
                                      + v.cutoffOffset + v.driftCutoff;
                // The upper limit is at most 0.45 of the sample rate, which keeps the tangent
                // below finite.
                const float cutHz = std::clamp (440.0f * std::exp2 ((cutNote - 69.0f) / 12.0f), 20.0f, cv.cutoffMax);
                sl.sources[block] = { f1, f2 };
                sl.filterG[block] = std::tan ((float) M_PI * cutHz / cv.sr);
            }
        }

        if (used > 0)
            kernels->renderVoices (slices, used, count, source, cv, settings.fat, out);
        // The next group reuses the same slices and runs from the start.
        used = 0;
    }

    renderedTo = start + count;
}
} // namespace mlx
