#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// Removes the temporary files that writeFileWhole leaves when a save is cut short (a
// crash, a kill) from `folder` and every folder below it, once they are older than
// `minimumAge` and no writer holds them (a writer held up for longer keeps its own):
// only regular files named as temporaryFileFor names them; links are neither removed
// nor followed. Returns how many went. Reads the folder tree: call it off the audio
// thread, and not before the window's first picture.
int removeStaleTemporaryFiles (const juce::File& folder, juce::RelativeTime minimumAge = juce::RelativeTime::minutes (1));
} // namespace mlx
