#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// The per-user folder holding "Presets", "Favorites.xml" and "Settings.xml";
// resolved once per process. On Linux: the XDG data folder when it can be made, is
// this user's alone and takes a test write; otherwise the same place under the home
// folder that the user database names (used even before it exists); an empty file,
// and so no files at all, when that too could be written by other users or there is
// no such home. Never a shared folder such as /tmp.
juce::File dataFolder();
// The data folder's "Presets", or an empty file when there is no data folder.
juce::File presetsFolder();

// The folder the freedesktop.org base directories name, creating nothing:
// $XDG_DATA_HOME / Tarnwick / Marlock when XDG_DATA_HOME is an absolute path, otherwise
// home / .local / share / Tarnwick / Marlock; `fallback` when there is no absolute home.
juce::File resolveDataFolder (const juce::String& xdgDataHome, const juce::String& homePath, const juce::File& fallback);

// `preferred` when it can be created (with its parents), only this user can write into
// it (onlyThisUserCanWrite) and a probe file can be written there and removed again;
// otherwise `fallback`, unless another user could write into it or into a folder above
// it (where it does not exist yet: above the folders still to be made), in which case
// an empty file. When the two name one folder (ignoring case), `fallback` without a probe.
juce::File chooseDataFolder (const juce::File& preferred, const juce::File& fallback);

// Whether a folder belongs to this user and no other user can write into it, nor move
// it or any folder above it away to put their own in its place. Every folder from the
// root down to it, along symbolic links, belongs to this user or to root and is
// writable neither by everyone, nor by a group other than the user's own private group,
// nor by anyone else through a POSIX access list; the one exception is a sticky folder
// (as /tmp) directly above an entry of this user's own.
bool onlyThisUserCanWrite (const juce::File& folder);

// Points dataFolder() at another folder (tests use a temporary one); an empty file
// returns to the resolved folder.
void setDataFolderForTests (const juce::File& folder);
} // namespace mlx
