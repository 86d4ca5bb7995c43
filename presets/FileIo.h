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
// target, so the target is either the old file or the whole new one. The temporary
// name ends in ".tmp", never in the target's own extension.
bool writeFileWhole (const juce::File& target, const juce::String& text);

// The hidden sibling that writeFileWhole writes first.
juce::File temporaryFileFor (const juce::File& target);
} // namespace mlx
