#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// The per-user folder holding "Presets", "Favorites.xml" and "Settings.xml";
// resolved once per process. Nothing here creates it.
juce::File dataFolder();
juce::File presetsFolder();

// The resolution itself, as the freedesktop.org base directories have it:
// $XDG_DATA_HOME / Tarnwick / Marlock when XDG_DATA_HOME is an absolute path, otherwise
// home / .local / share / Tarnwick / Marlock; `fallback` when there is no absolute home.
juce::File resolveDataFolder (const juce::String& xdgDataHome, const juce::String& homePath, const juce::File& fallback);

// Points dataFolder() at another folder (tests use a temporary one); an empty file
// returns to the resolved folder.
void setDataFolderForTests (const juce::File& folder);
} // namespace mlx
