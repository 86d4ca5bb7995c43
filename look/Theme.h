#pragma once

#include <array>
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/Chords.h"

// Skins, the palette, the family colours, the shared skin state and the one
// interface font. Message thread only.
namespace theme
{
struct Skin
{
    const char* name;
    float hue;
    float saturation;
    float gain; // factor on the brightness of the base colour
};

// Index = skin number. Skin 0 is untinted: its hue, saturation and gain are never used.
inline constexpr std::array<Skin, 11> skins { {
    { "GRAPHITE", 0.0f, 0.0f, 1.0f },
    { "MIDNIGHT", 0.615f, 0.62f, 1.3f },
    { "PETROL", 0.51f, 0.62f, 1.25f },
    { "DUB GREEN", 0.37f, 0.5f, 1.2f },
    { "OLIVE", 0.17f, 0.48f, 1.3f },
    { "GOLD", 0.115f, 0.66f, 1.75f },
    { "COPPER", 0.055f, 0.64f, 1.55f },
    { "OXBLOOD", 0.995f, 0.66f, 1.3f },
    { "ROSE", 0.94f, 0.36f, 1.55f },
    { "PURPLE", 0.76f, 0.52f, 1.35f },
    { "STEEL", 0.58f, 0.09f, 1.6f },
} };

// Shared by every window of the process; views that cache skin-dependent
// drawings compare `version` with the one they drew for.
inline int skin = 0;         // always 0..10
inline bool chosen = false;  // taken from the settings or picked once in this process
inline int version = 0;      // bumped on every change of `skin`, never otherwise

inline const juce::Colour menuBackground { 0xff15171b };
inline const juce::Colour text { 0xffe9ecf1 };
inline const juce::Colour textDim { 0xff8d95a3 };
inline const juce::Colour textFaint { 0xff4a5260 };
inline const juce::Colour textOnLit { 0xff0b0c0e };
inline const juce::Colour field { 0xff07080a };
inline const juce::Colour outline { 0xff2b3543 };
inline const juce::Colour key { 0xff2c3038 };
inline const juce::Colour shadow { 0x99000000 };
inline const juce::Colour yellow { 0xfff5d418 };
inline const juce::Colour blue { 0xff5b9cf0 };
inline const juce::Colour orange { 0xfff0883e };
inline const juce::Colour green { 0xff5bd49b };
inline const juce::Colour cyan { 0xff3fd0c9 };
inline const juce::Colour magenta { 0xffd46bdb };
inline const juce::Colour violet { 0xffa98bf5 };
inline const juce::Colour red { 0xffff5a4a };

// Maps a grey of the GRAPHITE look onto the current skin's hue: only the
// base's brightness survives. Under GRAPHITE the base comes back unchanged.
juce::Colour tinted (juce::Colour base);

// White for a value outside the six families.
juce::Colour familyColour (mlx::Family family);

const juce::StringArray& skinNames();

// Skin number of a stored name: trimmed, case ignored; 0 when no skin has that name.
int skinIndex (const juce::String& name);

// Start-up rule: only the first panel of the process takes the stored skin.
void chooseStartupSkin (const juce::String& storedName);

// The user picked skin `index` (clamped to 0..10).
void chooseSkin (int index);

// The interface font at `height` pixels, on the embedded typeface.
juce::Font font (float height);
} // namespace theme
