#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/JuceCompat.h"
#include "presets/UserPreset.h"

// What the window tells the user when their work is not kept: a preset that was not
// saved, and, once per start, which of their files no folder can keep or that a
// favourite or setting could not be stored; and a presets folder or a preset that cannot
// be shown. Each is a message box titled "Marlock presets".

// The message for a save that wrote nothing: what, where it was to go, and why; then
// each data folder passed over and why (with no data folder, each one tried), as the
// start's notice names them.
juce::String presetNotSavedMessage (const juce::String& name, const mlx::PresetSave& save);

// The message for a presets folder that cannot be shown: a line per folder, "<folder>:
// <why>" (each data folder passed over, then the presets folder; with no data folder,
// each one tried).
juce::String presetsFolderNotShownMessage (const juce::StringArray& problems);

// The message for one of the user's presets that the file manager could not show: the
// preset, its file and why.
juce::String presetNotShownMessage (const juce::String& name, const juce::File& file);

// The message to show now, once per start: the first time it is asked while files
// cannot be kept (it names those, and no others), or after a favourite or setting could
// not be stored. Empty otherwise, and ever after once it has given one.
juce::String unkeptWorkNotice();
void resetUnkeptWorkNoticeForTests();

// Shows a message box of these notices, associated with `associated`.
compat::ScopedMessageBox showWorkNotice (const juce::String& message, juce::Component* associated);
