/*
 * Builds the preset list from two sources: the JSON bank compiled into the binary, parsed once and
 * kept, and the preset files under the presets folder, looked for anew on each listPresets() call.
 * Each source is sorted by the same category and name order, then the two are joined with the
 * factory entries first. Factory entries get their values and pattern here; user entries get only
 * file, name, category and key, since their files are not opened.
 */
#include "presets/PresetList.h"

#include "BinaryData.h"
#include "core/Chords.h"
#include "presets/DataFolder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

namespace mlx
{
namespace
{
// The list's order: by the category's position (-1 when it is none of the seven), then
// by name in natural order.
bool categoryThenName (int positionA, const juce::String& nameA, int positionB, const juce::String& nameB)
{
    if (positionA != positionB)
        return positionA < positionB;
    // Case is ignored and runs of digits compare as numbers, so "Pad 2" comes before "Pad 10".
    return nameA.compareNatural (nameB, false) < 0;
}

bool byCategoryThenName (const PresetInfo& a, const PresetInfo& b)
{
    return categoryThenName (presetCategories().indexOf (a.category), a.name, presetCategories().indexOf (b.category), b.name);
}

// The match is case-sensitive: "techno" becomes "Other". Both sources pass through here, so their
// entries have a position in presetCategories().
juce::String knownCategory (const juce::String& text)
{
    return presetCategories().contains (text) ? text : juce::String ("Other");
}

// Gives the position of the matching choice as a float, the form in which parameter values are
// stored; text that matches nothing gives the parameter's default.
float choiceFromText (int index, const juce::String& text)
{
    const auto& spec = specs()[(size_t) index];
    for (int c = 0; c < spec.choices.size(); ++c)
        if (spec.choices[c].equalsIgnoreCase (text))
            return (float) c;

    // Parameter 0 also takes a chord type's short name. The position in chordTypes() is returned
    // as the choice, so both lists must keep the same order.
    if (index == 0)
    {
        const auto& types = chordTypes();
        for (size_t t = 0; t < types.size(); ++t)
        {
            const juce::String shortName (types[t].shortName);
            // Short names compare with case, unlike the choices above. The type whose short name
            // is empty can also be written "maj".
            if (shortName == text || (shortName.isEmpty() && text.equalsIgnoreCase ("maj")))
                return (float) t;
        }
    }
    return spec.defaultValue;
}

// Turns a JSON value into a stored parameter value. Numbers go through legalValue, whether written
// as numbers or as text; null, arrays and objects give the default.
float convertValue (int index, const juce::var& v)
{
    const auto& spec = specs()[(size_t) index];
    if (v.isString())
    {
        const auto text = v.toString().trim();
        switch (spec.kind)
        {
            case ParamKind::Toggle:
                return (text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("true")) ? 1.0f : 0.0f;
            case ParamKind::Choice:
                return choiceFromText (index, v.toString());
            case ParamKind::Float:
            case ParamKind::Int:
                // Reads the leading number, so "12 ms" gives 12, and text without one gives 0
                // before legalValue is applied.
                return legalValue (index, (float) text.getDoubleValue());
        }
    }
    // true and false are numbers like any other: made legal, never stored raw.
    if (v.isBool())
        return legalValue (index, (bool) v ? 1.0f : 0.0f);
    if (v.isInt() || v.isInt64() || v.isDouble())
        return legalValue (index, (float) (double) v);
    return spec.defaultValue;
}

// Starts from the default values, so a parameter the bank leaves out keeps its default and an
// unknown parameter name is ignored. The key is made from the name alone, so names in the bank
// need to be unique for keys to be.
PresetInfo factoryEntry (const juce::var& element)
{
    PresetInfo info;
    info.isFactory = true;
    info.values = defaultValues();
    info.name = element.getProperty ("name", {}).toString();
    info.category = knownCategory (element.getProperty ("category", "Other").toString());
    info.key = "factory:" + info.name;

    if (auto* params = element.getProperty ("params", {}).getDynamicObject())
    {
        for (const auto& member : params->getProperties())
        {
            const int index = indexOf (member.name.toString());
            if (index >= 0)
                info.values[(size_t) index] = convertValue (index, member.value);
        }
    }

    const auto& pattern = element.getProperty ("pattern", {});
    if (pattern.getDynamicObject() != nullptr)
        info.pattern.fromVar (pattern);
    else
        info.pattern = defaultPattern();
    return info;
}

// Every regular directory is entered once, by its real path, so links that loop back
// into the tree cannot make the scan run forever.
void findPresetFiles (const juce::File& folder, std::set<std::string>& seen, juce::Array<juce::File>& found)
{
    char real[PATH_MAX];
    // A folder that cannot be resolved is skipped, and one reachable by several links is listed
    // only under the path met first.
    if (::realpath (folder.getFullPathName().toRawUTF8(), real) == nullptr || ! seen.insert (real).second)
        return;

    // The iterator itself does not recurse; going down by hand puts each subfolder through the
    // check on seen.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        if (entry.isDirectory())
            findPresetFiles (file, seen, found);
        else if (file.getFileName().matchesWildcard ("*.mlxpreset", ! juce::File::areFileNamesCaseSensitive()))
            found.add (file);
    }
}

juce::String keyUnder (const juce::File& file, const juce::File& root)
{
    return "user:" + file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
}

juce::String userCategory (const juce::File& file, const juce::File& root)
{
    // Only the folder directly around the file counts: Old/Techno/a.mlxpreset is "Techno", but
    // Techno/Old/a.mlxpreset is "Other".
    const auto parent = file.getParentDirectory();
    return parent == root ? juce::String ("Other") : knownCategory (parent.getFileName());
}

// A user file as the list shows it, found and sorted before its entry is made.
struct UserFile
{
    juce::File file;
    juce::String name, category;
    int position = -1;
};

PresetInfo userEntry (const UserFile& found, const juce::File& root)
{
    PresetInfo info;
    info.file = found.file;
    info.name = found.name;
    info.isFactory = false;
    info.category = found.category;
    info.key = keyUnder (found.file, root);
    return info;
}
} // namespace

// Matches the key listPresets() gives the same file, as both measure from presetsFolder().
juce::String userPresetKey (const juce::File& file)
{
    return keyUnder (file, presetsFolder());
}

const juce::StringArray& presetCategories()
{
    // The order here is the order of the list, and knownCategory falls back on "Other", so that
    // name must stay.
    static const juce::StringArray categories { "Dub Techno", "Deep House", "Minimal", "Techno",
                                                "Long Chords", "Chicago", "Other" };
    return categories;
}

std::vector<PresetInfo> parseFactoryBank (const juce::String& json)
{
    std::vector<PresetInfo> list;
    if (json.isEmpty())
        return list;

    const auto root = juce::JSON::parse (json);
    // Text that does not parse, or has no "presets" array, leaves the list empty.
    if (const auto* presets = root.getProperty ("presets", {}).getArray())
    {
        for (const auto& element : *presets)
        {
            auto info = factoryEntry (element);
            // An element without a name, or one that is not an object, is dropped.
            if (info.name.isNotEmpty())
                list.push_back (std::move (info));
        }
    }
    // Stable, so presets with equal category and name keep their order in the bank.
    std::stable_sort (list.begin(), list.end(), byCategoryThenName);
    return list;
}

const std::vector<PresetInfo>& factoryPresets()
{
    // Parsed on the first call; the reference stays valid until the program ends.
    static const std::vector<PresetInfo> list = parseFactoryBank (
        juce::String::fromUTF8 (BinaryData::factory_presets_json, BinaryData::factory_presets_jsonSize));
    return list;
}

std::vector<PresetInfo> listPresets()
{
    const auto& factory = factoryPresets();

    const auto root = presetsFolder();
    juce::Array<juce::File> files;
    std::set<std::string> seen;
    // Without a data folder the root is an empty file, which is no directory, so the list holds
    // the factory presets alone.
    if (root.isDirectory())
        findPresetFiles (root, seen, files);

    std::vector<UserFile> user;
    user.reserve ((size_t) files.size());
    for (const auto& file : files)
    {
        const auto category = userCategory (file, root);
        // The category's position is looked up once per file, not again in each comparison of the
        // sort.
        user.push_back ({ file, file.getFileNameWithoutExtension(), category, presetCategories().indexOf (category) });
    }
    std::stable_sort (user.begin(), user.end(), [] (const UserFile& a, const UserFile& b) {
        return categoryThenName (a.position, a.name, b.position, b.name);
    });

    // Made once, in their final order: an entry carries all its values and its pattern,
    // and moving thousands of them about made a large list slow to open.
    std::vector<PresetInfo> list;
    list.reserve (factory.size() + user.size());
    list.insert (list.end(), factory.begin(), factory.end());
    for (const auto& found : user)
        list.push_back (userEntry (found, root));
    return list;
}
} // namespace mlx
