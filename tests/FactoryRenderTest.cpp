#include "core/ParamIndex.h"
#include "core/Params.h"
#include "engine/PluginProcessor.h"
#include "presets/PresetList.h"
#include "support/Loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// A preset is auditioned at the note the bank was voiced at, an octave below it and one
// and two octaves above: filters, drive and the echo's bump treat registers differently.
constexpr int auditionNotes[] { 45, 57, 69, 81 };
constexpr int numNotes = (int) std::size (auditionNotes);
// Energy below 30 Hz is judged at the voicing note (the other notes' figures are printed):
// an octave lower, a driven chord's difference tones and an organ's sub-octave fall below
// 30 Hz as the register's own sound, the start-up preset's too.
constexpr int voicingNote = 57;
constexpr int holdSamples = 4 * 48000;
constexpr double tailLimitSeconds = 30.0;
// The tail has ended once it has stayed 60 dB under the peak this long: longer than the
// widest gap between echo repeats at the default 120 bpm (head 3 at "1/2", 3 s).
constexpr int quietSamples = (int) (3.5 * 48000);
constexpr double tailFloor = 1.0e-3; // -60 dB
// Energy below 30 Hz stays under this share of the whole, by at least the margin.
constexpr double lowShareLimitDb = -30.0;
constexpr double lowShareMarginDb = 1.0;

// An eighth-order Butterworth low-pass at 30 Hz (four biquads): what it passes is the
// energy below 30 Hz, the thumps and rumble a mix engineer would cut.
class Below30Hz
{
public:
    Below30Hz()
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * 30.0 / sampleRate;
        const double cosW = std::cos (w);
        for (int k = 0; k < 4; ++k)
        {
            const double q = 1.0 / (2.0 * std::cos ((2 * k + 1) * juce::MathConstants<double>::pi / 16.0));
            const double alpha = std::sin (w) / (2.0 * q);
            const double a0 = 1.0 + alpha;
            auto& s = stages[k];
            s.b0 = s.b2 = (1.0 - cosW) / 2.0 / a0;
            s.b1 = (1.0 - cosW) / a0;
            s.a1 = -2.0 * cosW / a0;
            s.a2 = (1.0 - alpha) / a0;
        }
    }

    double process (double x) noexcept
    {
        for (auto& s : stages)
        {
            const double y = s.b0 * x + s.z1;
            s.z1 = s.b1 * x - s.a1 * y + s.z2;
            s.z2 = s.b2 * x - s.a2 * y;
            x = y;
        }
        return x;
    }

private:
    struct Stage
    {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    };
    Stage stages[4];
};

struct Take
{
    bool finite = true;
    float peak = 0.0f;
    double rmsDb = -200.0;
    double lufs = -200.0;
    double truePeakDb = -200.0;
    double heldMean[2] {};   // per channel, over the held part
    double lowShareDb = 0.0; // energy below 30 Hz against the whole, dB
    double startLow = 0.0;   // largest value below 30 Hz in the first 250 ms: a step at note start
    double tailSeconds = std::numeric_limits<double>::infinity(); // release to the last sample within 60 dB of the peak
};

// The chord of one note held 4 s at 48 kHz, then its tail until it has died away or
// the tail limit has passed.
Take renderPreset (const mlx::PresetInfo& preset, int note)
{
    MarlockProcessor proc;
    proc.loadPreset (preset);
    proc.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    testsupport::Loudness loudness (sampleRate);
    Below30Hz low[2];
    Take take;
    double energy = 0.0, lowEnergy = 0.0, heldSum[2] {};
    juce::int64 lastLoud = holdSamples, pos = 0;
    const auto limit = holdSamples + (juce::int64) (tailLimitSeconds * sampleRate) + quietSamples;

    for (; pos < limit; pos += blockSize)
    {
        buffer.clear();
        midi.clear();
        if (pos == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        if (pos <= holdSamples && holdSamples < pos + blockSize)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), (int) (holdSamples - pos));
        proc.processBlock (buffer, midi);
        loudness.add (buffer.getReadPointer (0), buffer.getReadPointer (1), blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample (ch, i);
                take.finite = take.finite && std::isfinite (x);
                take.peak = std::max (take.peak, std::abs (x));
                energy += (double) x * x;
                const double y = low[ch].process (x);
                lowEnergy += y * y;
                if (pos + i < holdSamples)
                    heldSum[ch] += x;
                if (pos + i < (juce::int64) (0.25 * sampleRate))
                    take.startLow = std::max (take.startLow, std::abs (y));
                if (std::abs (x) > tailFloor * take.peak)
                    lastLoud = std::max (lastLoud, pos + i);
            }

        if (pos - lastLoud > quietSamples)
            break;
    }

    const auto rendered = (double) (pos + blockSize);
    take.rmsDb = 10.0 * std::log10 (energy / (2.0 * rendered) + 1e-30);
    take.lufs = loudness.integrated();
    take.truePeakDb = loudness.truePeakDb();
    for (int ch = 0; ch < 2; ++ch)
        take.heldMean[ch] = heldSum[ch] / holdSamples;
    take.lowShareDb = 10.0 * std::log10 ((lowEnergy + 1e-30) / (energy + 1e-30));
    if (pos - lastLoud > quietSamples)
        take.tailSeconds = (double) (lastLoud - holdSamples) / sampleRate;
    return take;
}

// Renders every preset of the list at each of the notes over all cores: the take of
// preset i at notes[n] is takes[i * notes.size() + n].
std::vector<Take> renderAll (const std::vector<mlx::PresetInfo>& presets, const std::vector<int>& notes)
{
    const size_t jobs = presets.size() * notes.size();
    std::vector<Take> takes (jobs);
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    const unsigned threads = juce::jlimit (1u, 8u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back ([&] {
            for (size_t i = next++; i < jobs; i = next++)
                takes[i] = renderPreset (presets[i / notes.size()], notes[i % notes.size()]);
        });
    for (auto& w : workers)
        w.join();
    return takes;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

std::vector<int> allNotes()
{
    return { std::begin (auditionNotes), std::end (auditionNotes) };
}

std::vector<int> allNoteIndices()
{
    std::vector<int> indices;
    for (int n = 0; n < numNotes; ++n)
        indices.push_back (n);
    return indices;
}

// Two takes as one, each figure at its worst: the louder, the higher true peak, the more
// energy below 30 Hz, the longer tail.
Take worse (Take a, const Take& b)
{
    a.finite = a.finite && b.finite;
    a.peak = std::max (a.peak, b.peak);
    a.lufs = std::max (a.lufs, b.lufs);
    a.truePeakDb = std::max (a.truePeakDb, b.truePeakDb);
    a.lowShareDb = std::max (a.lowShareDb, b.lowShareDb);
    a.tailSeconds = std::max (a.tailSeconds, b.tailSeconds);
    return a;
}

// One preset's takes at some of the audition notes, as one.
Take worstOf (const std::vector<Take>& takes, size_t preset, const std::vector<int>& noteIndices)
{
    const auto at = [&] (int n) { return takes[preset * numNotes + (size_t) n]; };
    Take w = at (noteIndices.front());
    for (const int n : noteIndices)
        w = worse (w, at (n));
    return w;
}

juce::String seconds (double s)
{
    return std::isfinite (s) ? juce::String (s, 1) + " s" : juce::String ("over ") + juce::String (tailLimitSeconds, 0) + " s";
}
} // namespace

// Plays every factory preset at each audition note as a producer auditions it and checks
// what a mix engineer would: finite, true peak at most -1 dBFS, no DC, no rumble (with a
// margin, so that a small change of sound cannot tip a preset over), a tail that dies
// away, and one loudness (BS.1770) within each category, a preset counting with its
// loudest note.
TEST (FactoryRender, EveryPresetIsCleanAndLevelledWithinItsCategory)
{
    const auto& list = mlx::factoryPresets();
    ASSERT_EQ (list.size(), 122u);
    const auto takes = renderAll (list, allNotes());

    std::vector<Take> worst;
    std::map<juce::String, std::vector<double>> loudness;
    for (size_t i = 0; i < list.size(); ++i)
    {
        worst.push_back (worstOf (takes, i, allNoteIndices()));
        loudness[list[i].category].push_back (worst.back().lufs);
    }
    std::map<juce::String, double> medians;
    for (const auto& [category, values] : loudness)
        medians[category] = median (values);

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& name = list[i].name;
        juce::String line;
        for (int n = 0; n < numNotes; ++n)
        {
            const auto& t = takes[i * numNotes + (size_t) n];
            line << "  " << auditionNotes[n] << ": " << juce::String (t.lufs, 1) << " LUFS " << juce::String (t.truePeakDb, 1)
                 << " dBTP low " << juce::String (t.lowShareDb, 1);

            const auto at = name + " at note " + juce::String (auditionNotes[n]);
            EXPECT_TRUE (t.finite) << at;
            EXPECT_GT (t.peak, 1.0e-3f) << at << " is silent";
            EXPECT_LE (t.truePeakDb, -1.0) << at;
            for (double m : t.heldMean)
                EXPECT_LT (std::abs (m), 1.0e-3) << at << " carries DC";
            if (auditionNotes[n] == voicingNote)
            {
                EXPECT_LE (t.lowShareDb, lowShareLimitDb - lowShareMarginDb) << at << " has energy below 30 Hz";
            }
            EXPECT_LE (t.tailSeconds, tailLimitSeconds) << at << " rings too long";
        }
        std::printf ("%-12s %-28s%s  tail %s\n", list[i].category.toRawUTF8(), name.toRawUTF8(), line.toRawUTF8(),
                     seconds (worst[i].tailSeconds).toRawUTF8());
        EXPECT_NEAR (worst[i].lufs, medians[list[i].category], 3.0) << name << " stands out of " << list[i].category;
    }

    // Per category, at each note alone and at all of them.
    for (const auto& [category, values] : loudness)
    {
        for (int n = 0; n <= numNotes; ++n)
        {
            const auto notes = n < numNotes ? std::vector<int> { n } : allNoteIndices();
            std::vector<double> lufs;
            std::optional<Take> all;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].category == category)
                {
                    const auto t = worstOf (takes, i, notes);
                    lufs.push_back (t.lufs);
                    all = all ? worse (*all, t) : t;
                }
            const auto which = n < numNotes ? "note " + juce::String (auditionNotes[n]) : juce::String ("all notes");
            std::printf ("%-12s %-13s %5.1f .. %5.1f LUFS (median %5.1f)  true peak max %5.1f dBTP  below 30 Hz worst %6.1f dB  longest tail %s\n",
                         category.toRawUTF8(), which.toRawUTF8(), *std::min_element (lufs.begin(), lufs.end()),
                         *std::max_element (lufs.begin(), lufs.end()), median (lufs), all->truePeakDb, all->lowShareDb,
                         seconds (all->tailSeconds).toRawUTF8());
        }
    }
}

// A bare pulse (no filter colour, no effects) at three widths: its notes start and
// sustain around zero, so a sequencer step cannot thump.
TEST (FactoryRender, APulseStartsWithoutAStepAndCarriesNoDc)
{
    std::vector<mlx::PresetInfo> probes;
    for (float color : { 0.0f, 50.0f, 100.0f })
    {
        mlx::PresetInfo probe;
        probe.isFactory = true;
        probe.name = "Pulse " + juce::String (color);
        probe.pattern = mlx::defaultPattern();
        probe.values = mlx::defaultValues();
        auto set = [&probe] (mlx::ParamIndex index, float value) { probe.values[(size_t) index] = value; };
        set (mlx::pSource, 1.0f); // PULSE
        set (mlx::pColor, color);
        set (mlx::pDrive, 0.0f);
        set (mlx::pFilterCharacter, 0.0f); // CLEAN
        set (mlx::pFilterType, 0.0f);
        set (mlx::pCutoff, 18000.0f);
        set (mlx::pResonance, 0.0f);
        set (mlx::pEnvAmount, 0.0f);
        set (mlx::pAttack, 0.0f);
        set (mlx::pSustain, 100.0f);
        set (mlx::pChorus, 0.0f);
        set (mlx::pEchoSend, 0.0f);
        set (mlx::pSpaceSend, 0.0f);
        set (mlx::pPump, 0.0f);
        set (mlx::pSeqOn, 0.0f);
        probes.push_back (probe);
    }

    const auto takes = renderAll (probes, { voicingNote });
    for (size_t i = 0; i < probes.size(); ++i)
    {
        const auto& t = takes[i];
        std::printf ("%-10s peak %.3f  mean %+.6f %+.6f  below 30 Hz at the start %.6f, in all %6.1f dB\n",
                     probes[i].name.toRawUTF8(), (double) t.peak, t.heldMean[0], t.heldMean[1], t.startLow, t.lowShareDb);
        EXPECT_GT (t.peak, 0.05f) << probes[i].name;
        for (double m : t.heldMean)
            EXPECT_LT (std::abs (m), 1.0e-4) << probes[i].name;
        EXPECT_LT (t.startLow, 0.015 * t.peak) << probes[i].name << " starts with a step";
        EXPECT_LE (t.lowShareDb, -50.0) << probes[i].name;
    }
}
