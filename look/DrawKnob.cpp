/*
 * Draws a rotary knob as concentric layers, from the track ring through the knurled body, face and
 * cap to the pointer. Each diameter is derived from the one outside it, starting from the shorter
 * side of the bounds, so changing an outer figure rescales everything within. The value arc and
 * the pointer take the same angle and therefore agree.
 */
#include "look/Draw.h"

namespace theme
{
namespace
{
using juce::Colour;
using Rect = juce::Rectangle<float>;

juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// The last argument starts a new sub-path at `from`; the path would otherwise gain a line leading
// to the arc.
juce::Path arc (juce::Point<float> c, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    return p;
}

juce::Path line (juce::Point<float> a, juce::Point<float> b)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    return p;
}

// Sides stop at zero, so bounds too small for the margins give empty circles instead of negative
// sizes.
Rect square (float x, float y, float side) { return { x, y, juce::jmax (0.0f, side), juce::jmax (0.0f, side) }; }
} // namespace

int knurlTicks (float bodyRadius)
{
    // The product is truncated, then limited: radius 15.5 gives 37 ticks, 10 or less gives 24, and
    // 27 or more gives 64.
    return juce::jlimit (24, 64, (int) (2.4f * bodyRadius));
}

void drawKnob (juce::Graphics& g, Rect bounds, float angle, float start, float end, Colour colour,
               bool bipolar, bool hover)
{
    // The 11 pixels leave room for the track outside the body. Bounds of 60 by 60 give d = 49, r =
    // 24.5 and a track radius of 28.5.
    const auto d = juce::jmin (bounds.getWidth(), bounds.getHeight()) - 11.0f;
    const auto c = bounds.getCentre();
    const auto r = d / 2.0f;
    const auto track = r + 4.0f;

    const auto trackArc = arc (c, track, start, end);
    g.setColour (Colour (0xbf000000));
    g.strokePath (trackArc, roundStroke (3.6f));
    g.setColour (Colour (0x0fffffff));
    g.strokePath (trackArc, roundStroke (3.6f), juce::AffineTransform::translation (0.0f, 0.8f));

    // For a range from 1.22 pi to 2.78 pi the middle is 2 pi, which is 12 o'clock.
    const auto origin = bipolar ? (start + end) / 2.0f : start;
    // Near the origin no arc is drawn, since the round stroke ends would leave a coloured dot
    // there.
    if (std::abs (angle - origin) > 0.01f)
    {
        // Ordered by size, so the arc also works when the angle lies before the origin of a
        // bipolar knob.
        const auto valueArc = arc (c, track, juce::jmin (origin, angle), juce::jmax (origin, angle));
        g.setColour (colour.withAlpha ((juce::uint8) 0x38));
        g.strokePath (valueArc, roundStroke (7.0f));
        g.setColour (colour);
        g.strokePath (valueArc, roundStroke (2.6f));
    }

    const auto D = d - 2.0f;
    const auto body = square (c.x - r + 1.0f, c.y - r + 1.0f, D);
    g.setColour (Colour (0x21000000));
    for (auto [e, s] : { std::array<float, 2> { 2.4f, 5.0f }, { 1.8f, 4.0f }, { 1.2f, 3.0f }, { 0.6f, 2.0f } })
        g.fillEllipse (body.expanded (e).translated (0.0f, s));

    g.setGradientFill (juce::ColourGradient::vertical (Colour (0xff3b3e45), body.getY(), Colour (0xff050506), body.getBottom()));
    g.fillEllipse (body);

    const auto R = D / 2.0f;
    const auto n = knurlTicks (R);
    for (int i = 0; i < n; ++i)
    {
        const auto u = juce::MathConstants<float>::twoPi * (float) i / (float) n;
        const juce::Point<float> dir (std::cos (u), std::sin (u));
        // Lighter towards the upper left, as if lit from there.
        const auto alpha = ((dir.x + dir.y) * -0.5f * 0.7071f + 0.5f) * 0.24f + 0.03f;
        // Alpha runs from 0.03 for a tick at the lower right to 0.27 at the upper left.
        g.setColour (juce::Colours::white.withAlpha (alpha));
        // The face drawn later reaches 0.83 R, so ticks from 0.84 R to 0.98 R stay visible on the
        // rim.
        g.strokePath (line (c + dir * (0.84f * R), c + dir * (0.98f * R)), roundStroke (0.9f));
    }

    // Continuing the 60-pixel example: D = 47 and R = 23.5, so k is about 4 and the face D2 about
    // 39 wide; the cap D3 comes to about 32.
    const auto k = 0.17f * R;
    const auto D2 = D - 2.0f * k;
    const auto face = square (body.getX() + k, body.getY() + k, D2);
    g.setColour (Colour (0xa6000000));
    g.fillEllipse (face.expanded (0.8f).translated (0.0f, 0.8f));
    g.setGradientFill (juce::ColourGradient::vertical (Colour (0xff50545c), face.getY(), Colour (0xff0b0c0e), face.getBottom()));
    g.fillEllipse (face);

    const auto k2 = 0.09f * D2;
    const auto D3 = D2 - 2.0f * k2;
    const auto cap = square (face.getX() + k2, face.getY() + k2, D3);
    // Dark above and light below, the reverse of the face around it, which makes the cap look
    // hollowed.
    g.setGradientFill (juce::ColourGradient::vertical (Colour (0xff131417), cap.getY(), Colour (0xff30333a), cap.getBottom()));
    g.fillEllipse (cap);

    // The rim light fades out at mid-height, so only the upper half shows. This alpha is all that
    // `hover` changes.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha ((juce::uint8) (hover ? 0x80 : 0x4c)), face.getY(),
                                                       Colour (0x00ffffff), face.getCentreY()));
    g.drawEllipse (face.reduced (0.5f), 0.9f);

    g.setColour (Colour (0x12ffffff));
    g.fillEllipse (cap.getX() + 0.18f * D3, cap.getY() + 0.10f * D3, 0.34f * D3, 0.20f * D3);

    // The pointer is built upright around (0, 0), then rotated, then moved to the centre; moving
    // it first would swing it around the wrong point.
    const auto turn = juce::AffineTransform::rotation (angle).translated (c);
    const auto pointer = line ({ 0.0f, -0.475f * D2 }, { 0.0f, -0.16f * D2 });
    g.setColour (Colour (0x99000000));
    // Shifted after the turn, so the shadow falls straight down at any angle.
    g.strokePath (pointer, roundStroke (3.2f), turn.translated (0.0f, 0.6f));
    g.setColour (Colour (0xfff4f5f7));
    g.strokePath (pointer, roundStroke (2.0f), turn);
    g.setColour (colour);
    // Covers the outer end of the white pointer, a little wider so that no white shows beside it.
    g.strokePath (line ({ 0.0f, -0.475f * D2 }, { 0.0f, -0.36f * D2 }), roundStroke (2.2f), turn);
}
} // namespace theme
