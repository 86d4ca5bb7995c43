#pragma once

// Where the JACK library's own error and info messages go. The framework loads libjack at
// run time when it looks for JACK's devices (JUCE_JACK), and by default the library
// prints every failed attempt to reach a server on stderr, even where JACK is not what
// plays. These load it the same way, so nothing happens on a machine without it, and the
// app never links it.
//
// The library keeps one pair of handlers for the whole process: only the standalone app
// sets them, never a plug-in in a host's process (window/StandaloneJack.h).
namespace jackmessages
{
// Drops them. False when libjack cannot be loaded.
bool silence();

// Each becomes a line of juce::Logger, "JACK: " first. False when libjack cannot be loaded.
bool toLog();
} // namespace jackmessages
