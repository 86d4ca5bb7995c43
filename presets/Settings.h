#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace mlx
{
// The settings and favourites files are read afresh on every call and rewritten whole.
juce::String getSetting (const juce::String& key, const juce::String& defaultValue);
void saveSettings (std::initializer_list<std::pair<const char*, juce::String>> values);

juce::StringArray getFavorites();
bool isFavorite (const juce::String& key);
void setFavorite (const juce::String& key, bool favourite);
} // namespace mlx
