#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace mlx
{
// Reads a regular file of at most maxBytes whole. Never reads more than maxBytes + 1
// bytes and never waits on a pipe or device; false when the file is missing, not a
// regular file, unreadable or too large.
bool readFileBounded (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);

// Writes text to a hidden temporary file beside the target, then renames it over the
// target, so the target is either the old file or the whole new one. Every write, the
// sync to the disk and the close are checked: on any failure (a full disk among them)
// the temporary file is removed, the target is left as it was and the result fails with
// the system's reason ("No space left on device", "Permission denied", ...).
// The temporary name ends in ".tmp", never in the target's own extension; the writer
// holds a lock (flock) on the temporary file until it has its target's name, so that a
// sweep of stale ones never takes it.
juce::Result writeFileWhole (const juce::File& target, const juce::String& text);

// Keeps `file` as `kept` before it is written over, replacing an earlier kept file: a
// second name for it where the file system allows one (the file stays until the new one
// replaces it), otherwise the file itself moves to that name. Either costs what a rename
// costs, whatever the file's size and whoever owns it, and is never under a temporary
// file's name, which a sweep might take. True when it is kept, or had already gone;
// false when something other than a file holds the kept name.
bool keepAside (const juce::File& file, const juce::File& kept);

// Creates a folder and the missing folders above it, each open to this user alone
// (as the freedesktop.org base directories ask): mode 0700 whatever the umask, and no
// access list taken from the folder above. Ok when it is a folder afterwards, otherwise
// the system's reason. Every folder the app makes for the user's files is made here.
juce::Result createFolder (const juce::File& folder);

// The system's text for an error number, as a failed result.
juce::Result systemError (int error);

// The hidden sibling that writeFileWhole writes first: "." + the target's name + "-" +
// up to eight hex digits + ".tmp".
juce::File temporaryFileFor (const juce::File& target);

// Whether a file name is one that temporaryFileFor gives.
bool isTemporaryFileName (const juce::String& name);

// For tests: runs `hook` just before each rename by which a written file takes its
// target's name or a rejected file is kept; nullptr for none.
void setBeforeRenameForTests (void (*hook)());
} // namespace mlx
