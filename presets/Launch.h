#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// Starts a desktop program (the file manager, the web browser) with its arguments as
// they are, looked up on PATH, without waiting for it. Nothing stays behind: the
// program runs as a grandchild that the system adopts and reaps, the child between
// is reaped at once, and no signal handling of the process changes. True when the
// program started.
bool startProgram (const juce::StringArray& command);
} // namespace mlx
