#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The gear button's menu of global options. Its ids: the actions 1 to 4, a window
// size as 1000 + its percentage, a skin as 2000 + its number; 0 is a dismissed menu.
namespace gear
{
constexpr int checkNow = 1;
constexpr int automaticChecks = 2;
constexpr int presetsFolder = 3;
constexpr int makerSite = 4;
constexpr int windowSizeBase = 1000;
constexpr int skinBase = 2000;

// Skin `currentSkin` ticked in "Colour", and the daily check ticked when on.
juce::PopupMenu menu (int currentSkin, bool automaticChecksOn);
} // namespace gear
