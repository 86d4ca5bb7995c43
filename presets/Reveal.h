#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// Opens the desktop's file manager on a folder, or on a file's folder with the file
// selected where the file manager can do that. Nothing is reported.
void revealInFileManager (const juce::File& fileOrFolder);

// The program and its arguments that revealInFileManager starts (empty where the
// framework reveals by itself). Paths travel as arguments of their own, never inside
// command text, so no file name can change what runs.
juce::StringArray revealCommand (const juce::File& fileOrFolder);
} // namespace mlx
