#pragma once

#include "soak/SoakPlan.h"

#include <juce_graphics/juce_graphics.h>

// Real X input for the soak's actions, through xdotool (no shell: its arguments as
// they are).
namespace soak
{
struct Placement
{
    juce::Point<int> canvasOrigin; // screen position of the canvas' top-left corner
    float scale = 1.0f;            // screen pixels per canvas unit
    juce::Rectangle<int> screen;   // where the pointer can go
};

enum class Outcome
{
    done,
    offScreen, // a position lay off the screen: nothing was done
    failed     // xdotool refused a step
};

Outcome perform (const Action& action, const Placement& where);

// One xdotool run; true when it succeeded.
bool xdotool (const juce::StringArray& args);
} // namespace soak
