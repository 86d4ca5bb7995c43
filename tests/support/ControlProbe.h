#pragma once

#include "look/Knob.h"
#include "look/Segmented.h"
#include "look/Stepper.h"
#include "look/Switch.h"

// Reaches inside the parameter controls (a friend of each): their children, the
// values they show, and the callbacks a parameter or a list answer would call.
struct ControlProbe
{
    static juce::Slider& slider (Knob& k) { return k.slider; }

    static int keyCount (const Segmented& s) { return s.buttons.size(); }
    static juce::TextButton& key (Segmented& s, int i) { return *s.buttons[i]; }
    static void show (Segmented& s, float value) { s.showValue (value); }

    static float value (const Stepper& s) { return s.value; }
    static void listChosen (Stepper& s, int result) { s.listChosen (result); }

    static bool isOn (const Switch& s) { return s.on; }
    static void show (Switch& s, float value) { s.showValue (value); }
};
