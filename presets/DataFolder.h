#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// The per-user folder holding "Presets", "Favorites.xml" and "Settings.xml";
// resolved once per process. On Linux: the XDG data folder when it can be made, is
// this user's alone and takes a test write; otherwise the same place under the home
// folder that the user database names (used even before it exists); an empty file,
// and so no files at all, when that too could be reached by other users or there is
// no such home. Never a shared folder such as /tmp. The log says why a folder was
// passed over.
juce::File dataFolder();
// The data folder's "Presets", or an empty file when there is no data folder.
juce::File presetsFolder();

// Why the user's files cannot be kept, a line per folder ("<folder>: <why>"): there is
// no data folder, or it (or the folder it is to be made in) takes no files; each folder
// passed over for it comes first. Empty when files can be kept. Writes nothing.
juce::StringArray dataFolderProblems();

// "<folder>: <why>" for each folder tried before the data folder and passed over (with
// no data folder, each one tried), in the order tried. Every box that says files are
// not kept names these too: the user may have chosen one (XDG_DATA_HOME), and learns
// there, not only from the log, why it holds nothing.
juce::StringArray foldersPassedOver();

// The folder the freedesktop.org base directories name, creating nothing:
// $XDG_DATA_HOME / Tarnwick / Marlock when XDG_DATA_HOME is an absolute path, otherwise
// home / .local / share / Tarnwick / Marlock; `fallback` when there is no absolute home.
juce::File resolveDataFolder (const juce::String& xdgDataHome, const juce::String& homePath, const juce::File& fallback);

// The choice between the preferred and the fallback folder, and why each was passed over.
struct DataFolderChoice
{
    juce::File folder; // empty: none can be used
    juce::File preferred, fallback;
    juce::String preferredProblem, fallbackProblem; // empty where it was not judged, or was fine
};

// `preferred` when no other user can reach it (onlyThisUserCanWrite, judged before it
// is made), it can be made with its parents, and a probe file can be written there and
// removed again; otherwise `fallback` when no other user can reach it (or the folders
// above it where it is still to be made), which is used before it exists; otherwise no
// folder. When the two are one path (compared exactly, as the file system names
// folders), the fallback's rule alone, with no probe. `home` is the account's home
// folder, which bounds the judgement.
DataFolderChoice decideDataFolder (const juce::File& preferred, const juce::File& fallback, const juce::File& home);
juce::File chooseDataFolder (const juce::File& preferred, const juce::File& fallback, const juce::File& home = {});

// "<folder>: <why>" for each folder of a choice that was passed over.
juce::StringArray describeProblems (const DataFolderChoice& choice);

// Whether a folder belongs to this user and no other user can write into it, nor move
// it or any folder above it away to put their own in its place. Every folder on its road,
// along symbolic links, belongs to this user or to root and is writable neither by
// everyone, nor by a group that anyone else is in, nor by anyone else through a POSIX
// access list; the one exception is a sticky folder (as /tmp) directly above an entry of
// this user's own. A group is one that anyone else is in unless it is this user's own
// (judgeGroup), and so is every group while the account list cannot be read to its end.
// For a folder inside `home` (the account's home folder) the road is judged from the
// home down, as OpenSSH judges ~/.ssh; for any other, from the root.
bool onlyThisUserCanWrite (const juce::File& folder, const juce::File& home = {});

// Why no file can be made in a folder that is to be used: it, or where it is still to
// be made the nearest folder above it, takes no new entries; empty when it does. Asked
// of the system, writing nothing.
juce::String whyFilesCannotBeMade (const juce::File& folder);

// Points dataFolder() at another folder (tests use a temporary one); an empty file
// returns to the resolved folder.
void setDataFolderForTests (const juce::File& folder);
// Puts a whole choice in place of the resolved one, also one with no folder at all.
void setDataFolderChoiceForTests (const DataFolderChoice& choice);
} // namespace mlx
