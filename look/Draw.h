#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The panel's hardware imitations: each function sets its own colours and
// keeps no state beyond the textures made once. Message thread only.
namespace theme
{
// One line in theme::font(height) with `spacing` extra pixels between letters, in the current colour.
void drawSpaced (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 float height, float spacing, juce::Justification justification);

void drawGlowText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   const juce::Font& font, juce::Colour colour, juce::Justification justification);

// angle: slot direction in radians from the x axis (y down).
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float angle);

// A skin-tinted brushed plate; `tint` pulls its greys 3 to 4.5 % towards the colour of what it holds.
void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius,
                juce::Colour tint, bool withScrews);

void drawLed (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, bool on);

void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius);

void drawDisplay (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius);

void drawKey (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour colour,
              bool pressed, bool lit, bool enabled);

// Angles clockwise from 12 o'clock. A bipolar knob's arc starts at the middle of its range.
void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float angle, float startAngle,
               float endAngle, juce::Colour colour, bool bipolar, bool hover);

// Ticks of the knurl around a knob body of radius `bodyRadius`.
int knurlTicks (float bodyRadius);

// The embedded logo with its near-black and dark grey parts in `colour`
// (its alpha ignored); an empty image when the logo cannot be loaded.
juce::Image logoWithBars (juce::Colour colour);

// The recolouring of logoWithBars, on any image; an invalid image gives an invalid image.
juce::Image recolourBars (const juce::Image& logo, juce::Colour colour);

// A title in metal letters with capitals `capHeight` tall; returns the pen after the last character.
float drawLetters (juce::Graphics& g, const juce::String& text, float penX, float baseline,
                   float capHeight, float letterGap);

// The same in another font (measured at its own size); used where the theme font is not wanted.
float drawLetters (juce::Graphics& g, const juce::String& text, float penX, float baseline,
                   float capHeight, float letterGap, const juce::Font& letterFont);

const juce::Image& grainTexture();    // 256 x 256, seed 4242
const juce::Image& brushedTexture();  // 512 x 256, seed 5115
} // namespace theme
