#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// Opens a web address in the user's default web browser. Nothing is reported.
void openInWebBrowser (const juce::URL& url);

// The programs openInWebBrowser tries in turn, each with the address as its one
// argument, until one starts (empty where the framework opens the browser itself).
// The address is never part of command text, so no address can change what runs.
juce::Array<juce::StringArray> webBrowserCommands (const juce::URL& url);
} // namespace mlx
