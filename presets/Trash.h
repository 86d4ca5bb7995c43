#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// Moves a file into the desktop's Trash, from where the desktop can restore it. On
// Linux that is the freedesktop.org Trash: the file goes to files/ and a record of
// where it came from to info/, both folders made when missing. True when the file
// has left its place.
bool moveToTrash (const juce::File& file);
} // namespace mlx
