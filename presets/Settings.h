#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <optional>
#include <utility>

namespace mlx
{
// The settings and favourites files are read afresh on every call and rewritten whole.
juce::String getSetting (const juce::String& key, const juce::String& defaultValue);
void saveSettings (std::initializer_list<std::pair<const char*, juce::String>> values);

juce::StringArray getFavorites();
bool isFavorite (const juce::String& key);
void setFavorite (const juce::String& key, bool favourite);

// A favourite or setting that could not be stored: the file it was to go into (empty
// when there is no data folder) and the reason. Each one is written to the log.
struct UnsavedChange
{
    juce::File file;
    juce::String why;
};

// The first change of this process that could not be stored, for the window to tell.
std::optional<UnsavedChange> firstUnsavedChange();
void forgetUnsavedChangesForTests();
} // namespace mlx
