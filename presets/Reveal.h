#pragma once

#include <juce_core/juce_core.h>

namespace mlx
{
// Opens the desktop's file manager on a folder, or on a file's folder with the file
// selected where the file manager can do that. True when the program that opens it
// started; what the file manager then does is not reported. For a file that program is
// a shell that asks the file manager service (dbus-send), then the desktop's opener
// (xdg-open): false when neither can be: no xdg-open on PATH, and no dbus-send or no
// session bus for it to ask.
bool revealInFileManager (const juce::File& fileOrFolder);

// Shows the presets folder through `reveal` (revealInFileManager, or a test's probe),
// made first where it is missing, as every folder of the user's files is made
// (createFolder). Empty when it was shown; otherwise why not, a line per folder
// ("<folder>: <why>"): each data folder passed over, then the presets folder (with no
// data folder, each one tried).
juce::StringArray showPresetsFolder (const std::function<bool (const juce::File&)>& reveal);

// The program and its arguments that revealInFileManager starts (empty where the
// framework reveals by itself). Paths travel as arguments of their own, never inside
// command text, so no file name can change what runs.
juce::StringArray revealCommand (const juce::File& fileOrFolder);
} // namespace mlx
