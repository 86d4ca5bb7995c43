#pragma once

#include <juce_core/juce_core.h>

namespace mlx::updates
{
// A release as the update service announces it. An empty field was not given or
// did not pass checked().
struct Release
{
    juce::String version;
    juce::String page;
    juce::String mac;
    juce::String windows;
};

// -1, 0 or 1 as a is older than, equal to or newer than b (dotted numbers).
int compareVersions (const juce::String& a, const juce::String& b);

// r with every field that fails validation emptied, so the window can show the
// version and open the links as they are.
Release checked (Release r);

// The release carried by an answer body: the "marlock" object's fields, checked.
// A body that is not JSON, nests too deeply or lacks the object gives an empty release.
Release releaseFromAnswer (const juce::String& body);

// True when brackets outside strings nest deeper than maxDepth; the JSON parser
// recurses per level, so this runs before it.
bool jsonNestingTooDeep (const juce::String& text, int maxDepth);
} // namespace mlx::updates
