#pragma once

#include "core/Pattern.h"

namespace mlx
{
// Reads a pattern's JSON text from outside (state, preset file). Text over 64 KiB or
// nested deeper than a pattern ever is gives the blank pattern without reaching the
// JSON parser, which recurses without limit.
Pattern patternFromText (const juce::String& text);
} // namespace mlx
