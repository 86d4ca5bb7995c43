#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// The per-user folder holding "Presets", "Favorites.xml" and "Settings.xml";
// resolved once per process. Nothing here creates it.
juce::File dataFolder();
juce::File presetsFolder();

// The resolution itself: home / Library / Tarnwick / Marlock when a write probe
// there succeeds, otherwise `fallback`.
juce::File resolveDataFolder (const juce::String& homePath, const juce::File& fallback);

// Points dataFolder() at another folder (tests use a temporary one); an empty file
// returns to the resolved folder.
void setDataFolderForTests (const juce::File& folder);
} // namespace mlx
