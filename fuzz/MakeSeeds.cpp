// Writes the fuzz targets' seed corpora into the folder given: the saved state and the
// user preset file of every factory preset, their patterns as text, settings and
// favourites files, update answers and raw-MIDI scripts.
#include "FuzzSupport.h"
#include "MidiScript.h"

#include "core/ParamIndex.h"
#include "core/Pattern.h"
#include "engine/PluginProcessor.h"
#include "presets/PresetList.h"
#include "presets/Settings.h"
#include "presets/UserPreset.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Writes a script for the raw-MIDI target (layout in MidiScript.h).
struct MidiScriptWriter
{
    juce::MemoryBlock bytes;

    // Every script opens with these two bytes, so they are written before any command can be
    // added.
    MidiScriptWriter (int rateIndex, int sizeIndex) { add ({ rateIndex, sizeIndex }); }

    void add (std::initializer_list<int> values)
    {
        for (const int v : values)
        {
            // Only the low byte is kept, so values from 0 to 255 go in unchanged.
            const auto b = (std::uint8_t) v;
            bytes.append (&b, 1);
        }
    }
    template <typename T>
    void addRaw (T value)
    {
        // The value's bytes go in as they lie in memory, in the byte order of the machine that
        // writes the seeds.
        char raw[sizeof (T)];
        std::memcpy (raw, &value, sizeof (T));
        bytes.append (raw, sizeof (T));
    }

    void event (int delay, std::initializer_list<int> message)
    {
        // The length is taken from the message itself, not from its status byte, so messages too
        // short or too long for their kind can be written as well.
        add ({ midiscript::event, delay, (int) message.size() });
        add (message);
    }
    void automate (int param, float normalised)
    {
        add ({ midiscript::automate, param });
        addRaw (normalised);
    }
    void playHead (int kind, double bpm, double ppq)
    {
        add ({ midiscript::playHead, kind });
        addRaw (bpm);
        addRaw (ppq);
    }
    void block (int size, bool bypassed = false)
    {
        add ({ midiscript::block });
        // Sixteen bits, because block sizes such as 512 and 1024 do not fit the single byte that
        // add writes.
        addRaw ((std::uint16_t) size);
        add ({ bypassed ? 1 : 0 });
    }
};

std::vector<MidiScriptWriter> midiScripts()
{
    // Each reference from emplace_back below is used only until the next one, which may move the
    // scripts to new storage.
    std::vector<MidiScriptWriter> scripts;

    // A chord played and released.
    auto& chord = scripts.emplace_back (0, 4);
    chord.event (10, { 0x90, 60, 100 });
    chord.block (512);
    chord.event (100, { 0x80, 60, 0 });
    chord.block (512);
    // No event comes before this block, so it just runs on after the note-off.
    chord.block (1024);

    // Notes beyond 127 around a key held by the pedal.
    auto& pedal = scripts.emplace_back (0, 3);
    pedal.event (0, { 0xb0, 64, 127 });
    pedal.event (10, { 0x90, 60, 100 });
    // Data bytes in MIDI stop at 127, so 128 here, and 156 and 255 below, are out of range on
    // purpose.
    pedal.event (10, { 0x90, 128, 100 });
    pedal.event (10, { 0x80, 156, 0 });
    // The key is released while the pedal (controller 64) is still down; the pedal lifts only in
    // the next block.
    pedal.event (10, { 0x80, 60, 0 });
    pedal.block (256);
    pedal.event (0, { 0x90, 255, 255 });
    pedal.event (0, { 0xb0, 64, 0 });
    pedal.block (256);

    // The sequencer on the host's transport, with bends, the mod wheel and broken messages.
    auto& sequencer = scripts.emplace_back (0, 4);
    sequencer.automate (mlx::pSeqOn, 1.0f);
    sequencer.automate (mlx::pSeqTrigger, 1.0f);
    sequencer.playHead (3, 124.0, 0.0);
    for (int i = 0; i < 8; ++i)
    {
        // The bend's low byte climbs from 0 to 63 with the high byte at 64, so it stays at or just
        // above centre.
        sequencer.event (40, { 0xe0, i * 9, 64 });
        sequencer.event (40, { 0xb0, 1, i * 15 });
        // A note-on has three bytes: this one has one too many and the next one too few.
        sequencer.event (40, { 0x90, 48 + i, 100, 1 });
        sequencer.event (40, { 0x90, 50 + i });
        sequencer.event (40, { 0x90, 52 + i, 90 });
        sequencer.automate (mlx::pCutoff, (float) i / 8.0f);
        // Only the sixth of the eight blocks is bypassed, so the script goes into bypass and out
        // again while the sequencer is on.
        sequencer.block (512, i == 5);
    }

    // A stamp far outside the block, a re-prepare, a play head gone mad.
    auto& odd = scripts.emplace_back (0, 0);
    // 255 lies well past the end of the 7-sample block that follows.
    odd.event (255, { 0x90, 64, 127 });
    odd.event (255, { 0xf0, 1, 2, 3, 0xf7 });
    odd.block (7);
    odd.add ({ midiscript::prepare, 1, 5 });
    odd.playHead (3, std::nan (""), 1.0e300);
    odd.event (0, { 0x80, 64, 0 });
    odd.block (1024);
    return scripts;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    // Has to come before the preset and settings writes below, which then land in the temporary
    // folder and not in the user's own.
    fuzzsupport::startOnce();
    // A relative argument is taken from the working directory; an absolute path stands as it is.
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    for (const char* target : { "state", "preset", "pattern", "settings", "update", "midi" })
        root.getChildFile (target).createDirectory();

    int n = 0;
    for (const auto& preset : mlx::factoryPresets())
    {
        // Padded to three digits, 000, 001 and so on; the state, preset and pattern seeds of one
        // factory preset share the name.
        const auto name = juce::String (n++).paddedLeft ('0', 3);

        // A new processor for each preset, so nothing left from the one before gets into the saved
        // state.
        MarlockProcessor p;
        p.loadPreset (preset);
        juce::MemoryBlock state;
        p.getStateInformation (state);
        root.getChildFile ("state/" + name).replaceWithData (state.getData(), state.getSize());

        const auto written = mlx::writeUserPreset (preset.name, preset.category, preset.values, preset.pattern);
        // If the preset could not be written, its seed is left out and the others still follow.
        if (written.existsAsFile())
            written.copyFileTo (root.getChildFile ("preset/" + name));

        root.getChildFile ("pattern/" + name).replaceWithText (mlx::patternToJson (preset.pattern), false, false, nullptr);
    }

    mlx::saveSettings ({ { "skin", "dark" }, { "uiScale", "1.25" }, { "autoUpdateCheck", "1" },
                         { "latestVersion", "1.1.0" }, { "latestPage", "https://tarnwick.com/marlock" } });
    // The favourites and settings are written before the copies below, which take the files from
    // the sandbox.
    mlx::setFavorite ("factory:Golden Ripple", true);
    mlx::setFavorite ("user:Pads/Mine", true);
    fuzzsupport::sandbox().getChildFile ("Settings.xml").copyFileTo (root.getChildFile ("settings/settings"));
    fuzzsupport::sandbox().getChildFile ("Favorites.xml").copyFileTo (root.getChildFile ("settings/favourites"));

    const char* answers[] {
        R"({"marlock":{"version":"1.2.0","page":"https://tarnwick.com/marlock","mac":"https://tarnwick.com/m.dmg","windows":"https://tarnwick.com/w.exe"}})",
        R"({"marlock":{"version":1.5,"page":"http://example.com/x"},"other":[1,2,{"a":null}]})",
        R"({"marlock":"1.0.0"})",
    };
    int a = 0;
    for (const char* answer : answers)
        root.getChildFile ("update/" + juce::String (a++)).replaceWithText (answer, false, false, nullptr);

    int m = 0;
    for (const auto& script : midiScripts())
        root.getChildFile ("midi/" + juce::String (m++)).replaceWithData (script.bytes.getData(), script.bytes.getSize());

    // Last, since the preset, settings and favourites seeds are all copied out of this folder.
    fuzzsupport::sandbox().deleteRecursively();
    return 0;
}
