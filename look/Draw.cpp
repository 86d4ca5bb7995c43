/*
 * Builds each imitation part from stacked translucent fills, back to front: glow or cast shadow,
 * then the body, then sheen and outline. Later layers hide most of the earlier ones, so the order
 * of the calls makes the look. Small helpers grow, lower and shade rectangles for all of them, and
 * drawPlate() also places screws through drawScrew(). The functions leave their last colour, fill
 * or font set on the Graphics, so a caller sets its own before drawing on.
 */
#include "look/Draw.h"

#include "look/Theme.h"

namespace theme
{
namespace
{
using juce::Colour;
using Rect = juce::Rectangle<float>;

Rect expanded (Rect r, float e)
{
    return { r.getX() - e, r.getY() - e, juce::jmax (0.0f, r.getWidth() + 2 * e), juce::jmax (0.0f, r.getHeight() + 2 * e) };
}

Rect down (Rect r, float d) { return r.translated (0.0f, d); }

// Only sets the fill; the caller draws the shape afterwards. The gradient spans `over`, whatever
// shape is then painted with it.
void verticalFill (juce::Graphics& g, Rect over, Colour top, Colour bottom)
{
    g.setGradientFill (juce::ColourGradient::vertical (top, over.getY(), bottom, over.getBottom()));
}

// The top `depth` of the area darkening from `edge` to nothing `depth` below.
void innerShadow (juce::Graphics& g, Rect area, float radius, float depth, Colour edge)
{
    // The band is cut to the area but the gradient keeps its full depth, so a low area is not
    // squeezed: 3 pixels high with depth 5, the shadow still has 40 % of its strength at the
    // bottom.
    const auto band = area.withHeight (juce::jmin (area.getHeight(), depth));
    g.setGradientFill (juce::ColourGradient::vertical (edge, area.getY(), edge.withAlpha ((juce::uint8) 0), area.getY() + depth));
    g.fillRoundedRectangle (band, radius);
}
} // namespace

void drawSpaced (juce::Graphics& g, const juce::String& line, Rect area, float height, float spacing,
                 juce::Justification justification)
{
    // JUCE takes kerning as a fraction of the font height, so pixels are divided by it: 1.2 at
    // height 9.5 is about 0.126. The floor of 1 guards against a zero height.
    g.setFont (font (height).withExtraKerningFactor (spacing / juce::jmax (height, 1.0f)));
    g.drawText (line, area, justification, false);
}

void drawGlowText (juce::Graphics& g, const juce::String& line, Rect area, const juce::Font& textFont,
                   Colour colour, juce::Justification justification)
{
    g.setFont (textFont);
    // Four faint copies, each 1.2 pixels off in one direction, form the halo; the full-strength
    // line goes on last to stay sharp. withAlpha replaces the alpha the colour came with.
    g.setColour (colour.withAlpha ((juce::uint8) 0x29));
    for (auto offset : { juce::Point<float> (-1.2f, 0.0f), { 1.2f, 0.0f }, { 0.0f, -1.2f }, { 0.0f, 1.2f } })
        g.drawText (line, area + offset, justification, false);
    g.setColour (colour);
    g.drawText (line, area, justification, false);
}

void drawScrew (juce::Graphics& g, juce::Point<float> c, float r, float angle)
{
    const Rect head (c.x - r, c.y - r, 2 * r, 2 * r);

    g.setColour (Colour (0x8c000000));
    // A dark disc slightly larger and lower than the head, so that it shows mostly below, as the
    // edge of the hole.
    g.fillEllipse (down (expanded (head, 1.2f), 0.6f));

    g.setGradientFill (juce::ColourGradient (Colour (0xff8a8e96), c.x - 0.45f * r, c.y - 0.55f * r,
                                             Colour (0xff1a1c20), c.x + 0.9f * r, c.y + 0.9f * r, true));
    g.fillEllipse (head);

    g.setColour (Colour (0x99000000));
    g.drawEllipse (head, 0.6f);

    const auto half = 0.62f * r;
    // Below a radius of about 2.9 the 0.8 floor takes over and keeps the slots visible. At radius
    // 3.3 a slot reaches 2.05 from the centre plus 0.46 of round end, well inside the head.
    const auto thickness = juce::jmax (0.28f * r, 0.8f);
    // Two slots at right angles make a cross. The pale stroke, half a pixel lower, goes first, so
    // the dark one leaves only its lower edge showing.
    for (auto a : { angle, angle + juce::MathConstants<float>::halfPi })
    {
        const juce::Point<float> u (std::cos (a) * half, std::sin (a) * half);
        const juce::Line<float> slot (c - u, c + u);
        const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        juce::Path p;
        p.startNewSubPath (slot.getStart());
        p.lineTo (slot.getEnd());
        g.setColour (Colour (0x29ffffff));
        g.strokePath (p, stroke, juce::AffineTransform::translation (0.0f, 0.5f));
        g.setColour (Colour (0xb2000000));
        g.strokePath (p, stroke);
    }
}

void drawPlate (juce::Graphics& g, Rect area, float r, Colour tint, bool withScrews)
{
    g.setColour (Colour (0x29000000));
    // Each layer is growth, drop and extra corner radius. The alphas add up where layers overlap,
    // from 16 % at the outer rim to about 50 % where all four lie on each other, which gives a
    // soft edge without a blur.
    for (auto [e, d, k] : { std::array<float, 3> { 2.8f, 3.6f, 4.0f }, { 2.1f, 2.7f, 3.0f },
                            { 1.4f, 1.8f, 2.0f }, { 0.7f, 0.9f, 1.0f } })
        g.fillRoundedRectangle (down (expanded (area, e), d), r + k);

    {
        // The fills below are plain rectangles, cut to the rounded plate by this clip. It must end
        // before the outline, half of whose width lies outside the plate.
        juce::Graphics::ScopedSaveState clip (g);
        juce::Path plate;
        plate.addRoundedRectangle (area, r);
        g.reduceClipRegion (plate);

        juce::ColourGradient body = juce::ColourGradient::vertical (
            tinted (Colour (0xff30343b)).interpolatedWith (tint, 0.045f), area.getY(),
            tinted (Colour (0xff13151a)).interpolatedWith (tint, 0.03f), area.getBottom());
        body.addColour (0.42, tinted (Colour (0xff1f2228)).interpolatedWith (tint, 0.04f));
        g.setGradientFill (body);
        g.fillRect (area);

        g.setGradientFill (juce::ColourGradient (Colour (0x0effffff), area.getX(), area.getY(),
                                                 Colour (0x00ffffff), area.getCentreX(), area.getBottom(), false));
        g.fillRect (area);

        // Tiles are anchored at the origin of g, not at the plate, so plates drawn in the same
        // coordinates share one continuous grain.
        g.setTiledImageFill (brushedTexture(), 0, 0, 0.6f);
        g.fillRect (area);
    }

    // The gradient runs over the whole plate height, so the bevel stroke is light along the top
    // and dark along the bottom. Reducing by half the stroke width puts its outer side on the
    // plate's edge.
    verticalFill (g, area, Colour (0x33ffffff), Colour (0x8c000000));
    g.drawRoundedRectangle (area.reduced (0.75f), r, 1.5f);

    g.setColour (Colour (0xd9000000));
    g.drawRoundedRectangle (area, r, 0.9f);

    if (withScrews)
    {
        // The slot angle comes from the screw's position, so screws differ but keep their angle on
        // every repaint. A centre at (8.5, 8.5) gives 10.88, which modulo pi is about 1.46
        // radians.
        const auto inset = 8.5f;
        for (auto c : { juce::Point<float> (area.getX() + inset, area.getY() + inset),
                        { area.getRight() - inset, area.getY() + inset },
                        { area.getX() + inset, area.getBottom() - inset },
                        { area.getRight() - inset, area.getBottom() - inset } })
            drawScrew (g, c, 3.3f, std::fmod (0.37f * c.x + 0.91f * c.y, juce::MathConstants<float>::pi));
    }
}

void drawLed (juce::Graphics& g, juce::Point<float> c, float r, Colour colour, bool on)
{
    const auto circle = [c] (float radius) { return Rect (c.x - radius, c.y - radius, 2 * radius, 2 * radius); };

    // The halo reaches 2.6 radii from the centre, 7.8 pixels for a radius of 3, so the caller has
    // to leave that much room or it is clipped.
    if (on)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x2e));
        g.fillEllipse (circle (2.6f * r));
        g.setColour (colour.withAlpha ((juce::uint8) 0x4c));
        g.fillEllipse (circle (1.7f * r));
    }

    g.setColour (Colour (0xb2000000));
    g.fillEllipse (circle (r + 1.0f));

    // Off, the lens keeps a dark trace of its colour rather than going black.
    const auto from = on ? colour.brighter (0.9f) : colour.withSaturation (0.3f).darker (1.6f);
    const auto to = on ? colour.darker (0.2f) : Colour (0xff15171a);
    g.setGradientFill (juce::ColourGradient (from, c.x - 0.4f * r, c.y - 0.5f * r, to, c.x + r, c.y + r, true));
    g.fillEllipse (circle (r));

    // The glint stays when the light is off, at 15 % white instead of 70 %, so the lens still
    // looks like glass.
    g.setColour (Colour (on ? 0xb2ffffff : 0x26ffffff));
    g.fillEllipse (c.x - 0.55f * r, c.y - 0.65f * r, 0.6f * r, 0.45f * r);
}

void drawRecess (juce::Graphics& g, Rect a, float r)
{
    // The recess painted next covers all of this pale copy but a 1-pixel sliver at the bottom,
    // which reads as a lit lower lip.
    g.setColour (Colour (0x12ffffff));
    g.fillRoundedRectangle (down (a, 1.0f), r);

    verticalFill (g, a, Colour (0xff040506), Colour (0xff0e1013));
    g.fillRoundedRectangle (a, r);

    innerShadow (g, a, r, 5.0f, Colour (0xbf000000));
}

void drawDisplay (juce::Graphics& g, Rect a, float r)
{
    g.setColour (Colour (0x17ffffff));
    g.fillRoundedRectangle (down (expanded (a, 1.0f), 1.2f), r + 1.0f);

    // Must follow the pale copy: raised by 0.8, it shows 1.8 pixels above the window and 0.2
    // below, leaving 2 pixels of the pale rim at the bottom.
    g.setColour (Colour (0xcc000000));
    g.fillRoundedRectangle (down (expanded (a, 1.0f), -0.8f), r + 1.0f);

    verticalFill (g, a, Colour (0xff030405), Colour (0xff0d1014));
    g.fillRoundedRectangle (a, r);

    innerShadow (g, a, r, 7.0f, Colour (0xd9000000));
}

void drawKey (juce::Graphics& g, Rect area, float r, Colour colour, bool pressed, bool lit, bool enabled)
{
    // How far the dark base sits below the key. Its bottom shows 2.9 pixels under a raised face,
    // but only 0.3 under a pressed one, because the face itself drops by 1.
    const auto depth = pressed ? 0.8f : 2.4f;

    if (lit)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x38));
        // The glow goes 2.5 pixels beyond the area on each side, so neighbours closer than that
        // are tinted too.
        g.fillRoundedRectangle (expanded (area, 2.5f), r + 2.5f);
    }

    g.setColour (Colour (enabled ? 0xb2000000 : 0x4c000000));
    g.fillRoundedRectangle (expanded (down (area, depth), 0.5f), r + 0.5f);

    const auto face = pressed ? down (area, 1.0f) : area;
    const auto c = enabled ? colour : colour.withMultipliedSaturation (0.3f).darker (0.4f);
    verticalFill (g, face, c.brighter (lit ? 0.35f : 0.22f), c.darker (lit ? 0.15f : 0.35f));
    g.fillRoundedRectangle (face, r);

    if (lit)
    {
        // The radius runs from the centre to a corner, so the light fades to nothing exactly at
        // the corners.
        g.setGradientFill (juce::ColourGradient (Colour (0x59ffffff), face.getCentre(),
                                                 Colour (0x00ffffff), face.getTopLeft(), true));
        g.fillRoundedRectangle (face, r);
    }

    // Pressed is tested first: a key both pressed and lit, like the selected chord's, gets the
    // faint edge and not the bright one.
    g.setColour (Colour (pressed ? 0x14ffffff : lit ? 0x99ffffff : 0x2effffff));
    // Stops 0.6 r short of each side to keep off the rounded corners, 2.4 pixels for a radius of
    // 4.
    g.fillRoundedRectangle ({ area.getX() + 0.6f * r, face.getY() + 1.0f, juce::jmax (0.0f, area.getWidth() - 1.2f * r), 1.0f }, 0.5f);

    g.setColour (Colour (0xd9000000));
    g.drawRoundedRectangle (face, r, 0.9f);
}
} // namespace theme
