/*
 * Runs the render tool as a separate process and checks its exit code, the levels it prints and
 * the WAV file it writes. runTool starts the tool and collects its text, readWav measures the
 * file, and printedDb takes a figure from the text so that the two can be compared. The tests are
 * built only where MARLOCK_RENDER_PATH is defined, and they write into a folder below
 * MARLOCK_TEST_BINARY_DIR.
 */
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

#ifdef MARLOCK_RENDER_PATH
namespace
{
struct Run
{
    // Stays -1 when the tool did not start or did not end in time.
    int exitCode = -1;
    juce::String output;
};

Run runTool (const juce::StringArray& args)
{
    juce::StringArray command { MARLOCK_RENDER_PATH };
    command.addArray (args);
    juce::ChildProcess child;
    Run run;
    if (! child.start (command))
        return run;
    // The output is read to its end before the wait, because a tool facing a full pipe that nobody
    // reads would never exit. The 60 seconds apply to the exit that follows.
    run.output = child.readAllProcessOutput();
    if (child.waitForProcessToFinish (60000))
        run.exitCode = (int) child.getExitCode();
    return run;
}

// Keeps its zeros when the file cannot be read as WAV, so the checks on rate and length then fail.
struct Wav
{
    double rate = 0.0;
    int channels = 0;
    juce::int64 length = 0;
    float peak = 0.0f;
};

Wav readWav (const juce::File& file)
{
    Wav w;
    juce::WavAudioFormat format;
    // release gives up the stream: the reader owns it from here, and the true argument has it
    // deleted if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return w;
    w.rate = reader->sampleRate;
    w.channels = (int) reader->numChannels;
    w.length = reader->lengthInSamples;
    juce::AudioBuffer<float> samples (w.channels, (int) w.length);
    reader->read (&samples, 0, (int) w.length, 0, true, true);
    // The largest absolute sample of all channels, as a linear value where 1.0 is full scale.
    for (int c = 0; c < w.channels; ++c)
        w.peak = std::max (w.peak, samples.getMagnitude (c, 0, (int) w.length));
    return w;
}

// The value printed on the line starting with `key` ("peak -5.33 dBFS", "true peak -4.9 dBTP").
double printedDb (const juce::String& output, const juce::String& key)
{
    // The key must start the line and be followed by a space, so "peak" does not match the "true
    // peak" line. The unit is ignored: "peak -5.33 dBFS" gives -5.33.
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (key + " "))
            return line.substring (key.length() + 1).getDoubleValue();
    // Marks a missing line with a figure far above any level a render prints.
    return 1000.0;
}

// Files of earlier runs stay in the folder, so a test that depends on a file being new or absent
// deletes it first.
juce::File outputFolder()
{
    auto folder = juce::File (MARLOCK_TEST_BINARY_DIR).getChildFile ("render-tool");
    folder.createDirectory();
    return folder;
}
} // namespace

TEST (RenderTool, WritesAFactoryPresetHeldAndReleased)
{
    const auto out = outputFolder().getChildFile ("golden-ripple.wav");
    out.deleteFile();

    const auto run = runTool ({ "--preset", "Golden Ripple", "--note", "57", "--hold", "0.5", "--tail", "0.75",
                                "--rate", "44100", "--tempo", "96", "--out", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto wav = readWav (out);
    EXPECT_EQ (wav.rate, 44100.0);
    EXPECT_EQ (wav.channels, 2);
    // 0.5 s held is 22050 frames at 44100 Hz and 0.75 s of tail is 33075, together 55125.
    EXPECT_EQ (wav.length, 22050 + 33075);
    EXPECT_GT (wav.peak, 0.01f) << "the chord must sound";
    EXPECT_LE (wav.peak, 1.0f);
    // Converts the linear peak to decibels, so 0.5 would be about -6.02. The tolerance covers the
    // rounding of the printed figure.
    EXPECT_NEAR (printedDb (run.output, "peak"), 20.0 * std::log10 (wav.peak), 0.02);
    EXPECT_LT (printedDb (run.output, "rms"), printedDb (run.output, "peak"));

    // Loudness by BS.1770: K-weighted and gated, so it reads louder than the plain RMS
    // of a render with a quiet tail; the true peak lies at or above the sample peak.
    const double lufs = printedDb (run.output, "loudness");
    EXPECT_LT (lufs, 0.0) << run.output;
    EXPECT_GT (lufs, printedDb (run.output, "rms")) << run.output;
    EXPECT_GE (printedDb (run.output, "true peak"), printedDb (run.output, "peak") - 0.01) << run.output;
    EXPECT_LT (printedDb (run.output, "true peak"), printedDb (run.output, "peak") + 1.0) << run.output;
}

TEST (RenderTool, PlaysTheValuesOfAUserPresetFile)
{
    // Two user files differing only in volume: the quieter one must render quieter.
    double peaks[2] {};
    // Kept as text, because each value goes into both the file names and the XML.
    const char* volumes[] { "-6", "-30" };
    for (int i = 0; i < 2; ++i)
    {
        const auto preset = outputFolder().getChildFile (juce::String ("user-") + volumes[i] + ".mlxpreset");
        ASSERT_TRUE (preset.replaceWithText (juce::String ("<MLX_PRESET><PARAM id=\"seq_on\" value=\"0\"/>"
                                                           "<PARAM id=\"volume\" value=\"") + volumes[i] + "\"/></MLX_PRESET>"));
        const auto out = outputFolder().getChildFile (juce::String ("user-") + volumes[i] + ".wav");
        const auto run = runTool ({ "--file", preset.getFullPathName(), "--hold", "0.3", "--tail", "0.2",
                                    "--out", out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto wav = readWav (out);
        // No rate is passed, so this is the tool's default, and 0.3 s + 0.2 s at 48000 Hz makes
        // 24000 frames.
        EXPECT_EQ (wav.rate, 48000.0);
        EXPECT_EQ (wav.length, 24000);
        peaks[i] = printedDb (run.output, "peak");
    }
    // The two settings lie 24 apart. Asking for more than 15 proves the effect without demanding
    // an exact match.
    EXPECT_GT (peaks[0] - peaks[1], 15.0);
}

TEST (RenderTool, RefusesBadRequestsWithoutWritingAFile)
{
    const auto out = outputFolder().getChildFile ("refused.wav");
    const auto notAPreset = outputFolder().getChildFile ("not-a-preset.mlxpreset");
    ASSERT_TRUE (notAPreset.replaceWithText ("hello"));

    // Each entry has its own reason to fail: unknown preset, unusable or missing file, two
    // sources, no source, values out of range or not numeric, an option without a value, an
    // unknown option. As --out is appended later, the bare --hold is followed by that word and not
    // by the end of the line.
    const juce::StringArray cases[] {
        { "--preset", "No Such Preset" },
        { "--file", notAPreset.getFullPathName() },
        { "--file", outputFolder().getChildFile ("missing.mlxpreset").getFullPathName() },
        { "--preset", "Golden Ripple", "--file", notAPreset.getFullPathName() },
        {},
        { "--preset", "Golden Ripple", "--rate", "0" },
        { "--preset", "Golden Ripple", "--note", "128" },
        { "--preset", "Golden Ripple", "--hold", "-1" },
        { "--preset", "Golden Ripple", "--tempo", "fast" },
        { "--preset", "Golden Ripple", "--hold" },
        { "--preset", "Golden Ripple", "--loud", "1" },
    };
    for (auto args : cases)
    {
        // Deleted before each run, so a file left by one case cannot fail the next.
        out.deleteFile();
        args.addArray ({ "--out", out.getFullPathName() });
        const auto run = runTool (args);
        EXPECT_NE (run.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_FALSE (out.exists()) << args.joinIntoString (" ");
    }
}
#endif
