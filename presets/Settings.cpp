#include "presets/Settings.h"

#include "presets/DataFolder.h"
#include "presets/FileIo.h"
#include "presets/FolderLock.h"
#include "presets/XmlGuard.h"

#include <mutex>
#include <unordered_set>

namespace mlx
{
namespace
{
constexpr size_t maxSmallFileBytes = 1048575; // 1 MiB and more is ignored

juce::File inDataFolder (const char* name)
{
    const auto folder = dataFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (name);
}

juce::File settingsFile() { return inDataFolder ("Settings.xml"); }
juce::File favoritesFile() { return inDataFolder ("Favorites.xml"); }

// A small file as its reader sees it. `rejected`: the file holds something, but the
// reader ignores it (too large, cut off, not XML, another root).
struct SmallXml
{
    std::unique_ptr<juce::XmlElement> root;
    bool rejected = false;
};

SmallXml loadSmallXml (const juce::File& file, const char* requiredRoot = nullptr)
{
    SmallXml xml;
    juce::MemoryBlock bytes;
    if (readFileBounded (file, maxSmallFileBytes, bytes))
        xml.root = parseGuardedXml (bytes.getData(), bytes.getSize());
    if (xml.root != nullptr && requiredRoot != nullptr && ! xml.root->getTagName().equalsIgnoreCase (requiredRoot))
        xml.root.reset();
    xml.rejected = xml.root == nullptr && file.existsAsFile() && file.getSize() > 0;
    return xml;
}

// The first change that could not be stored, kept for the window to tell the user once.
struct Unsaved
{
    std::mutex lock;
    std::optional<UnsavedChange> first;
};

Unsaved& unsaved()
{
    static Unsaved u;
    return u;
}

// A change that is not stored says so in the log, and is remembered for the window.
void notSaved (const juce::File& file, const juce::String& why)
{
    juce::Logger::writeToLog ("Marlock: a change to " + (file == juce::File() ? juce::String ("your settings") : file.getFullPathName())
                              + " is not saved: " + why);
    auto& u = unsaved();
    const std::lock_guard<std::mutex> guard (u.lock);
    if (! u.first)
        u.first = UnsavedChange { file, why };
}

// The folder for a settings or favourites file, made if missing; false (and said) when
// there is none or it cannot be made.
bool folderFor (const juce::File& file)
{
    if (file == juce::File())
    {
        notSaved (file, "no data folder can be used");
        return false;
    }
    if (const auto made = createFolder (file.getParentDirectory()); made.failed())
    {
        notSaved (file, "its folder cannot be made (" + made.getErrorMessage() + ")");
        return false;
    }
    return true;
}

// Writes a document that the reader will accept. A rejected file it replaces is kept
// beside it first, as "<name>.unreadable" (one copy, the latest). Nothing is written
// when the document would be too large to be read back or the rejected file cannot be
// kept (a folder holds that name).
void writeSmallXml (const juce::File& file, const juce::XmlElement& root, bool replacesRejected)
{
    const auto text = root.toString();
    if (text.getNumBytesAsUTF8() > maxSmallFileBytes)
        return notSaved (file, "it would be too large to read back");
    const auto kept = file.getSiblingFile (file.getFileName() + ".unreadable");
    if (replacesRejected && ! keepAside (file, kept))
        return notSaved (file, "the unreadable file there cannot be kept aside as " + kept.getFileName());
    if (const auto written = writeFileWhole (file, text); written.failed())
        notSaved (file, written.getErrorMessage());
}

// The favourite keys in file order, each once, with a set of the same keys for lookups.
struct FavoriteKeys
{
    juce::StringArray inOrder;
    std::unordered_set<juce::String> lookup;
    bool rejected = false;
};

FavoriteKeys readFavorites()
{
    FavoriteKeys keys;
    const auto xml = loadSmallXml (favoritesFile());
    keys.rejected = xml.rejected;
    if (xml.root == nullptr)
        return keys;

    for (const auto* child : xml.root->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("PRESET"))
            continue;
        auto key = child->getStringAttribute ("key");
        if (key.containsNonWhitespaceChars() && keys.lookup.insert (key).second)
            keys.inOrder.add (std::move (key));
    }
    return keys;
}
} // namespace

juce::String getSetting (const juce::String& key, const juce::String& defaultValue)
{
    const auto root = loadSmallXml (settingsFile(), "MLX_SETTINGS").root;
    if (root == nullptr || key.isEmpty() || ! root->hasAttribute (key))
        return defaultValue;
    return root->getStringAttribute (key);
}

void saveSettings (std::initializer_list<std::pair<const char*, juce::String>> values)
{
    const auto file = settingsFile();
    if (! folderFor (file))
        return;

    // Another instance may change the file meanwhile: read, change and write in one go.
    const FolderLock lock (file.getParentDirectory());
    auto settings = loadSmallXml (file, "MLX_SETTINGS");
    if (settings.root == nullptr)
        settings.root = std::make_unique<juce::XmlElement> ("MLX_SETTINGS");

    for (const auto& [key, value] : values)
        if (juce::XmlElement::isValidXmlName (key))
            settings.root->setAttribute (juce::Identifier (key), value);

    writeSmallXml (file, *settings.root, settings.rejected);
}

juce::StringArray getFavorites()
{
    return readFavorites().inOrder;
}

bool isFavorite (const juce::String& key)
{
    return readFavorites().lookup.count (key) > 0;
}

void setFavorite (const juce::String& key, bool favourite)
{
    const auto file = favoritesFile();
    if (! folderFor (file))
        return;

    const FolderLock lock (file.getParentDirectory());
    auto keys = readFavorites();
    const bool present = keys.lookup.count (key) > 0;
    if (favourite && ! present)
        keys.inOrder.add (key);
    else if (! favourite && present)
        keys.inOrder.removeString (key);

    // Built from the back: prepending takes a step, appending walks the whole list.
    juce::XmlElement root ("FAVORITES");
    for (int i = keys.inOrder.size(); --i >= 0;)
    {
        auto* entry = new juce::XmlElement ("PRESET");
        entry->setAttribute ("key", keys.inOrder[i]);
        root.prependChildElement (entry);
    }

    writeSmallXml (file, root, keys.rejected);
}

std::optional<UnsavedChange> firstUnsavedChange()
{
    auto& u = unsaved();
    const std::lock_guard<std::mutex> guard (u.lock);
    return u.first;
}

void forgetUnsavedChangesForTests()
{
    auto& u = unsaved();
    const std::lock_guard<std::mutex> guard (u.lock);
    u.first.reset();
}
} // namespace mlx
