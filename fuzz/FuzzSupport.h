#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace fuzzsupport
{
// Starts JUCE (message manager included) once, and points the data folder at a fresh
// temporary folder so no input ever reaches the user's files.
void startOnce();

// The sandboxed data folder of this run.
juce::File sandbox();

// Stops the run with a message when a result breaks its promise; libFuzzer then keeps
// the input as a crash.
void require (bool condition, const char* what);

// A finite parameter value that legalising leaves as it is, up to the rounding of the
// framework's range conversions.
bool isLegal (int paramIndex, float value);
} // namespace fuzzsupport
