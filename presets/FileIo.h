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
// the temporary file is removed, the target is left as it was and the result is false.
// The temporary name ends in ".tmp", never in the target's own extension.
bool writeFileWhole (const juce::File& target, const juce::String& text);

// Puts a copy of `file` at `copy`, replacing what was there, and leaves `file` as it
// is: a second name for the same content where the file system has them, otherwise a
// copy written as writeFileWhole writes. False when no copy could be made.
bool keepCopy (const juce::File& file, const juce::File& copy);

// Creates a folder and the missing folders above it, each open to this user alone
// (as the freedesktop.org base directories ask); true when it is a folder afterwards.
bool createFolder (const juce::File& folder);

// The hidden sibling that writeFileWhole writes first: "." + the target's name + "-" +
// up to eight hex digits + ".tmp".
juce::File temporaryFileFor (const juce::File& target);

// Whether a file name is one that temporaryFileFor gives.
bool isTemporaryFileName (const juce::String& name);
} // namespace mlx
