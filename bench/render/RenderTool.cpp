// marlock_render: writes a WAV of one preset with a chord held and then released, so a
// sound can be listened to and measured: it prints the sample peak, the RMS, the
// integrated loudness (ITU-R BS.1770, K-weighted and gated) and the true peak.
// A development tool, not part of the app.
//
//   marlock_render (--preset NAME | --file PATH.mlxpreset) [--note 60] [--hold 2] [--tail 4]
//                  [--tempo 120] [--rate 48000] [--out render.wav]

#include "engine/PluginProcessor.h"
#include "presets/PresetList.h"
#include "presets/UserPreset.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
// The size announced to prepareToPlay and the step of the render loop; a block is never longer,
// and only the last may be shorter.
constexpr int blockSize = 512;

struct Options
{
    juce::String preset;
    juce::File file;
    int note = 60;
    double hold = 2.0, tail = 4.0, tempo = 120.0, rate = 48000.0;
    juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile ("render.wav");
};

// A stopped transport at a fixed tempo, so tempo-synced echoes and pump follow --tempo.
struct FixedTempo final : juce::AudioPlayHead
{
    double bpm = 120.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (false);
        return info;
    }
};

// Always returns false, so a bool function can report and leave in one statement; error() does the
// same for functions that return an exit code.
bool fail (const juce::String& message)
{
    std::cerr << "marlock_render: " << message << "\n";
    return false;
}

int error (const juce::String& message)
{
    fail (message);
    return 1;
}

// Leaves value untouched unless the text passes every check. The character test turns away
// "12abc", which getDoubleValue would read as 12, and the finite test catches an overflow such as
// 1e999. Both limits are allowed values.
bool number (const juce::String& text, double lo, double hi, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    const double v = trimmed.getDoubleValue();
    if (! std::isfinite (v) || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

bool parse (const juce::StringArray& args, Options& o)
{
    // Arguments are read in pairs, and whatever follows an option is its value. When an option is
    // repeated, the last one wins.
    for (int i = 0; i < args.size(); i += 2)
    {
        const auto& key = args[i];
        if (i + 1 >= args.size())
            return fail (key + " needs a value");
        const auto& value = args[i + 1];
        double v = 0.0;

        // A number that fails its check makes its branch false and falls through to the final
        // else, so "--note 60.5" and an unknown option end in the same message.
        if (key == "--preset")
            o.preset = value;
        else if (key == "--file")
            o.file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (key == "--out")
            o.out = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (key == "--note" && number (value, 0, 127, v) && v == std::floor (v))
            o.note = (int) v;
        else if (key == "--hold" && number (value, 0, 600, v))
            o.hold = v;
        else if (key == "--tail" && number (value, 0, 600, v))
            o.tail = v;
        else if (key == "--tempo" && number (value, 20, 999, v))
            o.tempo = v;
        else if (key == "--rate" && number (value, 8000, 384000, v))
            o.rate = v;
        else
            return fail ("bad option " + key + " " + value);
    }
    // The two tests are equal when both sources are missing (true, true) or both are given (false,
    // false); only a single source passes.
    if (o.preset.isEmpty() == (o.file == juce::File()))
        return fail ("give exactly one of --preset NAME or --file PATH");
    return true;
}

// Factory presets come from the embedded bank; a user preset is read from the given
// file only, never from the data folder.
bool loadSound (MarlockProcessor& p, const Options& o)
{
    if (o.preset.isNotEmpty())
    {
        for (const auto& preset : mlx::factoryPresets())
        {
            if (preset.name == o.preset)
            {
                p.loadPreset (preset);
                return true;
            }
        }
        return fail ("no factory preset named \"" + o.preset + "\"");
    }

    // Read here just for the ok flag, so that an unreadable file stops the tool with a message
    // before loadPreset is called.
    if (! mlx::readUserPreset (o.file).ok)
        return fail ("cannot read a preset from " + o.file.getFullPathName());
    mlx::PresetInfo info;
    info.name = o.file.getFileNameWithoutExtension();
    info.key = o.file.getFullPathName();
    info.file = o.file;
    p.loadPreset (info);
    return true;
}

// Full scale 1.0 gives 0.00 and 0.5 gives -6.02. Zero has no finite logarithm and is written as
// -inf.
juce::String decibels (double linear, const char* unit)
{
    return (linear > 0.0 ? juce::String (20.0 * std::log10 (linear), 2) : juce::String ("-inf")) + " " + unit;
}

// Integrated loudness and true peak of the stereo render, by libebur128.
class LoudnessMeter
{
public:
    // ebur128_init returns null on failure, so ok() has to be checked before anything is added or
    // read. The rate is cut to whole hertz.
    explicit LoudnessMeter (double rate)
        : state (ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK))
    {
    }

    ~LoudnessMeter() { ebur128_destroy (&state); }

    // A copy would share the raw state, and both destructors would then free it.
    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    bool ok() const { return state != nullptr; }

    void add (const juce::AudioBuffer<float>& buffer, int n)
    {
        // The library wants interleaved samples, left at 2i and right at 2i + 1, but counts in
        // frames: 512 frames fill 1024 floats.
        frames.resize (2 * (size_t) n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                frames[2 * (size_t) i + (size_t) ch] = buffer.getSample (ch, i);
        ebur128_add_frames_float (state, frames.data(), (size_t) n);
    }

    // Silence, or sound entirely below the gate, has no finite loudness and is reported as -inf.
    juce::String loudness() const
    {
        double lufs = 0.0;
        if (ebur128_loudness_global (state, &lufs) != EBUR128_SUCCESS || ! std::isfinite (lufs))
            return "-inf LUFS";
        return juce::String (lufs, 2) + " LUFS";
    }

    // The louder channel's peak as a linear value; the caller turns it into decibels. A channel
    // that cannot be read counts as 0.
    double truePeak() const
    {
        double peak = 0.0;
        for (unsigned ch = 0; ch < 2; ++ch)
        {
            double p = 0.0;
            if (ebur128_true_peak (state, ch, &p) == EBUR128_SUCCESS)
                peak = std::max (peak, p);
        }
        return peak;
    }

private:
    ebur128_state* state = nullptr;
    std::vector<float> frames;
};

int render (const Options& o)
{
    auto p = std::make_unique<MarlockProcessor>();
    if (! loadSound (*p, o))
        return 1;

    FixedTempo head;
    head.bpm = o.tempo;
    p->setPlayHead (&head);
    p->setRateAndBufferSizeDetails (o.rate, blockSize);
    p->prepareToPlay (o.rate, blockSize);

    // Rounded to whole samples: at 48 kHz, a 2 s hold is 96000 and a 4 s tail brings the total to
    // 288000.
    const auto holdSamples = (juce::int64) std::llround (o.hold * o.rate);
    const auto total = holdSamples + (juce::int64) std::llround (o.tail * o.rate);

    // Written beside the target and moved over it only when complete.
    juce::TemporaryFile temp (o.out);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (auto stream = temp.getFile().createOutputStream())
    {
        juce::WavAudioFormat wav;
        // The writer takes over the stream only if it is created; otherwise the unique_ptr still
        // owns the stream and closes it.
        writer.reset (wav.createWriterFor (stream.get(), o.rate, 2, 24, {}, 0));
        if (writer != nullptr)
            stream.release(); // the writer owns it now
    }
    if (writer == nullptr)
        return error ("cannot write " + o.out.getFullPathName());

    LoudnessMeter meter (o.rate);
    if (! meter.ok())
        return error ("cannot measure loudness at " + juce::String (o.rate) + " Hz");

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double peak = 0.0, sumSquares = 0.0;

    for (juce::int64 pos = 0; pos < total; pos += blockSize)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - pos);
        // The last argument keeps the allocated memory when the final block shrinks the buffer,
        // here to 256 samples for 288000.
        buffer.setSize (2, n, false, false, true);
        // The buffer still holds the previous output, which processBlock would otherwise receive
        // as its input.
        buffer.clear();
        midi.clear();
        if (pos == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, o.note, (juce::uint8) 100), 0);
        // The half-open range puts the release in one block only: for 96000 that is the block at
        // 95744, offset 256. With a hold of 0 the note-off follows the note-on at sample 0; with a
        // tail of 0 the release falls at the very end and is not sent.
        if (holdSamples >= pos && holdSamples < pos + n)
            midi.addEvent (juce::MidiMessage::noteOff (1, o.note), (int) (holdSamples - pos));

        p->processBlock (buffer, midi);
        meter.add (buffer, n);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x = buffer.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                peak = std::max (peak, (double) std::abs (x[i]));
                sumSquares += (double) x[i] * x[i];
            }
        }
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return error ("cannot write " + o.out.getFullPathName());
    }

    // The writer also has to let go of the temporary file before that file is moved over the
    // target.
    writer.reset(); // flushes the header
    // The processor is declared before head and so outlives it; the pointer is cleared before head
    // goes.
    p->setPlayHead (nullptr);
    if (! temp.overwriteTargetFileWithTemporary())
        return error ("cannot replace " + o.out.getFullPathName());

    // The squares of both channels were summed, hence twice the sample count. An empty render
    // gives 0 instead of a division by zero.
    const double rms = total > 0 ? std::sqrt (sumSquares / (2.0 * (double) total)) : 0.0;
    std::cout << o.out.getFullPathName() << ": " << total << " samples at " << o.rate << " Hz\n"
              << "peak " << decibels (peak, "dBFS") << "\n"
              << "rms " << decibels (rms, "dBFS") << "\n"
              << "loudness " << meter.loudness() << "\n"
              << "true peak " << decibels (meter.truePeak(), "dBTP") << "\n";
    return 0;
}
} // namespace

// Exits with 2 for a bad command line, 1 when loading, measuring or writing fails, and 0 after a
// complete render.
int main (int argc, char** argv)
{
    // The processor's parameters need a message manager.
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    if (! parse (args, options))
        return 2;
    return render (options);
}
