#include "presets/Settings.h"

#include "presets/DataFolder.h"
#include "presets/FileIo.h"
#include "presets/XmlGuard.h"

namespace mlx
{
namespace
{
constexpr size_t maxSmallFileBytes = 1048575; // 1 MiB and more is ignored

juce::File settingsFile() { return dataFolder().getChildFile ("Settings.xml"); }
juce::File favoritesFile() { return dataFolder().getChildFile ("Favorites.xml"); }

std::unique_ptr<juce::XmlElement> loadSmallXml (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readFileBounded (file, maxSmallFileBytes, bytes))
        return {};
    return parseGuardedXml (bytes.getData(), bytes.getSize());
}

std::unique_ptr<juce::XmlElement> loadSettingsRoot()
{
    auto root = loadSmallXml (settingsFile());
    if (root != nullptr && ! root->getTagName().equalsIgnoreCase ("MLX_SETTINGS"))
        root.reset();
    return root;
}

void writeXml (const juce::File& file, const juce::XmlElement& root)
{
    if (! file.getParentDirectory().createDirectory())
        return;
    writeFileWhole (file, root.toString()); // a failed write leaves the old file
}
} // namespace

juce::String getSetting (const juce::String& key, const juce::String& defaultValue)
{
    const auto root = loadSettingsRoot();
    if (root == nullptr || key.isEmpty() || ! root->hasAttribute (key))
        return defaultValue;
    return root->getStringAttribute (key);
}

void saveSettings (std::initializer_list<std::pair<const char*, juce::String>> values)
{
    auto root = loadSettingsRoot();
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> ("MLX_SETTINGS");

    for (const auto& [key, value] : values)
        if (juce::XmlElement::isValidXmlName (key))
            root->setAttribute (juce::Identifier (key), value);

    writeXml (settingsFile(), *root);
}

juce::StringArray getFavorites()
{
    juce::StringArray keys;
    if (const auto root = loadSmallXml (favoritesFile()))
    {
        for (const auto* child : root->getChildIterator())
            if (child->getTagName().equalsIgnoreCase ("PRESET"))
                keys.addIfNotAlreadyThere (child->getStringAttribute ("key"));
    }

    for (int i = keys.size(); --i >= 0;)
        if (keys[i].trim().isEmpty())
            keys.remove (i);
    return keys;
}

bool isFavorite (const juce::String& key)
{
    return getFavorites().contains (key);
}

void setFavorite (const juce::String& key, bool favourite)
{
    auto keys = getFavorites();
    if (favourite)
        keys.addIfNotAlreadyThere (key);
    else
        keys.removeString (key);

    juce::XmlElement root ("FAVORITES");
    for (const auto& k : keys)
        root.createNewChildElement ("PRESET")->setAttribute ("key", k);

    writeXml (favoritesFile(), root);
}
} // namespace mlx
