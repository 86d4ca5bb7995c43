/*
 * Saves a chord preset as an XML document in its category's folder and reads such a document back.
 * Saving settles folder and file name first, then builds the document in memory and writes it in
 * one go, so a failure on the way comes back as a reason with the folders tried. Reading starts
 * from default values and lays the file's entries over them, matching parameters by id. No state
 * is kept between calls.
 */
#include "presets/UserPreset.h"

#include "core/Version.h"
#include "presets/DataFolder.h"
#include "presets/FileIo.h"
#include "presets/PatternText.h"
#include "presets/PresetList.h"
#include "presets/XmlGuard.h"

namespace mlx
{
namespace
{
constexpr size_t maxPresetBytes = 1048576;
constexpr int maxNameChars = 80;
constexpr int maxNameBytes = 200; // leaves room for the extension within 255 bytes

juce::String stripLeadingDotsAndSpaces (juce::String s)
{
    while (s.startsWithChar ('.') || (s.isNotEmpty() && juce::CharacterFunctions::isWhitespace (s[0])))
        s = s.substring (1);
    return s;
}
} // namespace

// The character limit comes before the byte limit: 80 characters of three bytes each are 240
// bytes, so the loop drops whole characters down to 66, or 198 bytes. The last trim removes a
// space that a cut may have left at the end. A name of dots alone ends up empty and takes the
// fallback.
juce::String safeFileName (const juce::String& name)
{
    auto s = juce::File::createLegalFileName (name.trim());
    s = stripLeadingDotsAndSpaces (s).substring (0, maxNameChars);
    while (s.getNumBytesAsUTF8() > (size_t) maxNameBytes)
        s = s.dropLastCharacters (1);
    s = s.trim();
    return s.isEmpty() ? juce::String ("My Chords") : s;
}

PresetSave saveUserPreset (const juce::String& name, const juce::String& category,
                           const ParamValues& values, const Pattern& pattern)
{
    PresetSave save;
    // Leaves `save.file` unset, which is how writeUserPreset's callers see a failure; `target` is
    // filled in only once the folder is known.
    const auto notSaved = [&save] (const juce::String& why) {
        save.problem = why;
        save.foldersTried = foldersPassedOver();
        return save;
    };
    const auto presets = presetsFolder();
    if (presets == juce::File())
        return notSaved ("no data folder can be used");
    const auto folder = presets.getChildFile (presetCategories().contains (category) ? category : juce::String ("Other"));
    save.target = folder.getChildFile (safeFileName (name) + ".mlxpreset");
    if (const auto made = createFolder (folder); made.failed())
        return notSaved (made.getErrorMessage());

    juce::XmlElement root ("MLX_PRESET");
    root.setAttribute ("name", name.trim());
    // Keeps the category as given, even when the file itself goes to "Other".
    root.setAttribute ("category", category);
    root.setAttribute ("version", mlx::versionText());
    const auto& table = specs();
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", table[i].id);
        // `values` runs parallel to specs(), so index i must mean the same parameter in both.
        param->setAttribute ("value", (double) values[i]);
    }
    root.createNewChildElement ("PATTERN")->setAttribute ("json", patternToJson (pattern));

    if (const auto written = writeFileWhole (save.target, root.toString()); written.failed())
        return notSaved (written.getErrorMessage());
    save.file = save.target;
    return save;
}

juce::File writeUserPreset (const juce::String& name, const juce::String& category,
                            const ParamValues& values, const Pattern& pattern)
{
    return saveUserPreset (name, category, values, pattern).file;
}

UserPresetData readUserPreset (const juce::File& file)
{
    UserPresetData result;

    juce::MemoryBlock bytes;
    if (! readFileBounded (file, maxPresetBytes, bytes))
        return result;

    const auto root = parseGuardedXml (bytes.getData(), bytes.getSize());
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("MLX_PRESET"))
        return result;

    // A parameter the file lacks keeps its default.
    result.values = defaultValues();
    const juce::XmlElement* patternElement = nullptr;
    for (const auto* child : root->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("PARAM"))
        {
            const int index = indexOf (child->getStringAttribute ("id"));
            if (index < 0)
                continue;
            const double v = child->getDoubleAttribute ("value", specs()[(size_t) index].defaultValue);
            // When an id occurs twice, the later entry wins; for PATTERN the first one does.
            result.values[(size_t) index] = legalValue (index, (float) v);
        }
        else if (patternElement == nullptr && child->getTagName().equalsIgnoreCase ("PATTERN"))
        {
            patternElement = child;
        }
    }

    result.pattern = patternElement != nullptr ? patternFromText (patternElement->getStringAttribute ("json"))
                                               : defaultPattern();
    result.ok = true;
    return result;
}
} // namespace mlx
