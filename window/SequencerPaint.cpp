/*
 * Paints the sequencer in two parts: an image with the plate, captions, lane labels, dice and
 * recesses, and over it the lanes' values, gate strips, length marks and playheads. paint rebuilds
 * the image through paintLayer when the scale, width, column count or theme version changes, then
 * calls paintLane for the lanes the clip region reaches. paintLane picks a drawing helper by lane
 * and reads pattern, laneStep and running, which the rest of the view keeps current. Geometry
 * comes largely from the seq functions, so drawing matches the mouse areas.
 */
#include "window/SequencerView.h"

#include "look/Draw.h"
#include "look/Theme.h"
#include "window/SequencerEditing.h"
#include "window/SequencerLayout.h"

#include <cmath>

namespace
{
using juce::Colour;
using Rect = juce::Rectangle<float>;

// Opacity 0 to 1 as a byte, with values outside pinned to the ends: 0.8 becomes 204.
juce::uint8 alphaByte (float a)
{
    return a <= 0.0f ? 0 : a >= 1.0f ? 255 : (juce::uint8) juce::roundToInt (255.0f * a);
}

// An engraved caption: a dark copy one pixel lower, then the text.
void engrave (juce::Graphics& g, const juce::String& text, Rect area, float height, float spacing,
              juce::Justification justification, Colour colour)
{
    g.setColour (theme::shadow);
    theme::drawSpaced (g, text, area.translated (0.0f, 1.0f), height, spacing, justification);
    g.setColour (colour);
    theme::drawSpaced (g, text, area, height, spacing, justification);
}

void bar (juce::Graphics& g, Rect r, Colour c, float alpha)
{
    // Without this a value at its minimum would still show the one pixel highlight drawn below.
    if (r.getHeight() <= 0.0f)
        return;
    const auto a = alphaByte (alpha);
    g.setGradientFill (juce::ColourGradient::vertical (c.brighter (0.25f).withAlpha (a), r.getY(),
                                                       c.darker (0.45f).withAlpha (a), r.getBottom()));
    g.fillRoundedRectangle (r, 1.5f);
    g.setColour (juce::Colours::white.withAlpha (0.3f * alpha));
    g.fillRect (Rect (r.getX() + 1.0f, r.getY(), r.getWidth() - 2.0f, 1.0f));
}

// A bar growing up from the cell's bottom, n of its height.
void unipolar (juce::Graphics& g, Rect cell, float n, Colour c, float alpha)
{
    const auto h = cell.getHeight();
    bar (g, { cell.getX() + 1.0f, cell.getY() + (1.0f - n) * h, juce::jmax (cell.getWidth() - 2.0f, 0.0f), n * h }, c, alpha);
}

// A bar from the cell's middle, up for positive n and down for negative.
void bipolar (juce::Graphics& g, Rect cell, float n, Colour c, float alpha)
{
    const auto cy = cell.getY() + cell.getHeight() / 2.0f;
    // The centre line is drawn for zero too, so an untouched step still shows where its middle is.
    g.setColour (Colour (0x14ffffff));
    g.fillRect (Rect (cell.getX(), cy - 0.5f, cell.getWidth(), 1.0f));
    if (std::abs (n) <= 0.001f)
        return;
    const auto h = std::abs (n) * cell.getHeight() / 2.0f;
    // n = -0.5 in an 18 pixel cell starts at the middle and runs 4.5 down; n = 0.5 starts 4.5
    // above and ends there.
    bar (g, { cell.getX() + 1.0f, n > 0.0f ? cy - h : cy, cell.getWidth() - 2.0f, h }, c, alpha);
}

// Layers from back to front: glow if on, shadow, face, centre light if on, top edge. The glow
// reaches 1.5 pixels past the cell and the shadow 1.2 below it; paintLane's clip tests allow two,
// so a wider one would be cut or leave traces in partial repaints.
void gateKey (juce::Graphics& g, Rect c, bool on, Colour colour)
{
    const auto barH = c.getHeight();
    if (on)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x40));
        g.fillRoundedRectangle ({ c.getX() - 1.5f, c.getY() - 1.5f, c.getWidth() + 3.0f, barH + 3.0f }, 4.5f);
    }

    g.setColour (Colour (0xb2000000));
    g.fillRoundedRectangle (c.translated (0.0f, 1.2f), 3.5f);

    const auto face = on ? colour : Colour (0xff23272e);
    g.setGradientFill (juce::ColourGradient::vertical (face.brighter (on ? 0.35f : 0.15f), c.getY(),
                                                       face.darker (on ? 0.25f : 0.4f), c.getBottom()));
    g.fillRoundedRectangle (c, 3.5f);

    if (on)
    {
        g.setGradientFill (juce::ColourGradient (Colour (0x73ffffff), c.getCentre(), Colour (0x00ffffff), c.getTopLeft(), true));
        g.fillRoundedRectangle (c, 3.5f);
    }

    g.setColour (Colour (on ? 0x80ffffff : 0x1affffff));
    g.fillRoundedRectangle ({ c.getX() + 3.0f, c.getY() + 1.0f, c.getWidth() - 6.0f, 1.0f }, 0.5f);
}

void valueText (juce::Graphics& g, int lane, float v, Rect cell, float height)
{
    theme::drawGlowText (g, mlx::laneValueText (lane, v), cell, theme::font (height), theme::text,
                         juce::Justification::centred);
}
} // namespace

void SequencerView::paint (juce::Graphics& g)
{
    const auto steps = seq::visibleSteps (pattern);
    const auto scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // A new height alone keeps the layer: only the plate would stretch, by a pixel or two.
    if (layer.isNull() || std::abs (scale - layerScale) > 0.01f || steps != layerSteps || layerVersion != theme::version
        || layer.getWidth() != juce::roundToInt (w * scale))
    {
        layerScale = scale;
        layerVersion = theme::version;
        layerSteps = steps;
        // Sized in physical pixels, so text stays sharp when scaled; the transform below lets
        // paintLayer keep to view pixels. A view 1000 pixels wide at scale 1.5 gets an image 1500
        // wide.
        layer = juce::Image (juce::Image::ARGB, juce::jmax (juce::roundToInt (w * scale), 1),
                             juce::jmax (juce::roundToInt (h * scale), 1), true);
        juce::Graphics lg (layer);
        lg.addTransform (juce::AffineTransform::scale (scale));
        paintLayer (lg, steps);
    }

    // The panel lands on whole pixels; this view, at its place on the canvas, may not.
    g.setOpacity (1.0f);
    layerShown.draw (g, layer, getLocalBounds().toFloat(), getPosition().toFloat() * g.getInternalContext().getPhysicalPixelScaleFactor());

    // A repaint of a few steps (a playhead moving on) draws only the lanes and steps it reaches;
    // nothing of a lane is drawn more than two pixels outside its row.
    const auto clip = g.getClipBounds().toFloat();
    for (int lane = 0; lane < mlx::numLanes; ++lane)
        if (clip.intersects (Rect (0.0f, seq::rowTop (lane) - 2.0f, w, seq::rowHeight (lane) + 4.0f)))
            paintLane (g, lane, steps, clip);
}

void SequencerView::paintLayer (juce::Graphics& g, int steps)
{
    const auto w = (float) getWidth();
    const auto area = seq::stepAreaWidth (w);
    const auto sw = area / (float) steps;

    theme::drawPlate (g, { 0.0f, 0.0f, w, (float) getHeight() }, 9.0f, theme::yellow, true);
    theme::drawLed (g, { 26.0f, 16.5f }, 3.4f, theme::yellow, true);

    g.setColour (theme::shadow);
    theme::drawSpaced (g, "SEQUENCER", { 37.0f, 9.0f, w - 60.0f, 18.0f }, 11.5f, 2.4f, juce::Justification::centredLeft);
    g.setColour (Colour (0xf0e9ecf1));
    theme::drawSpaced (g, "SEQUENCER", { 37.0f, 8.0f, w - 60.0f, 18.0f }, 11.5f, 2.4f, juce::Justification::centredLeft);

    const std::tuple<const char*, const juce::Component*, float> labels[] = {
        { "RATE", &rate, 40.0f }, { "SWING", &swing, 48.0f }, { "RUN", &run, 34.0f }, { "ROOT", &root, 40.0f }
    };
    for (auto [text, control, bw] : labels)
    {
        // The caption box ends 4 pixels left of its control and has to fit the gap controlRow
        // leaves there: RATE takes 40 + 4 of 46, SWING 48 + 4 of 54. The bounds come from resized,
        // so they must be set before the layer is built.
        const auto c = control->getBounds().toFloat();
        engrave (g, text, { c.getX() - 4.0f - bw, c.getY(), bw, c.getHeight() }, 9.0f, 1.2f,
                 juce::Justification::centredRight, theme::textDim);
    }

    for (int lane = 0; lane < mlx::numLanes; ++lane)
    {
        const auto& info = mlx::laneInfo (lane);
        const auto rowY = seq::rowTop (lane);
        const auto rowH = seq::rowHeight (lane);

        g.setColour (theme::shadow);
        theme::drawSpaced (g, info.label, seq::labelBox (lane).translated (0.0f, 1.0f), 9.0f, 1.2f,
                           juce::Justification::centredLeft);
        g.setColour (info.colour);
        theme::drawSpaced (g, info.label, seq::labelBox (lane), 9.0f, 1.2f, juce::Justification::centredLeft);

        theme::drawDisplay (g, seq::lengthHandle (lane), 3.0f);

        const auto d = seq::dice (lane);
        const auto s = d.getWidth();
        theme::drawKey (g, { d.getX(), d.getY(), s, juce::jmax (s - 1.5f, 0.0f) }, 4.0f, theme::key, false, false, true);
        g.setColour (info.colour.withAlpha ((juce::uint8) 0xd9));
        // Pips are placed by fractions of the key face, which is 1.5 pixels shorter than it is
        // wide; a 20 pixel die has pips 3 across.
        const auto pip = 0.15f * s;
        for (auto [fx, fy] : { std::pair { 0.3f, 0.3f }, { 0.7f, 0.7f }, { 0.5f, 0.5f }, { 0.7f, 0.3f }, { 0.3f, 0.7f } })
            g.fillEllipse (d.getX() + fx * s - pip / 2.0f, d.getY() + fy * (s - 1.5f) - pip / 2.0f, pip, pip);

        theme::drawRecess (g, { seq::stepLeft - 1.0f, rowY - 1.0f, area + 2.0f, rowH + 2.0f }, 4.0f);
    }

    // One number per beat, counted from 1: 1, 5, 9 and 13 with 16 columns, on to 29 with 32.
    for (int b = 0; b < steps; b += 4)
    {
        const auto x = seq::stepLeft + (float) b * sw + 3.0f;
        engrave (g, juce::String (b + 1), { x, seq::beatNumberTop, 30.0f, 10.0f }, 8.5f, 1.2f,
                 juce::Justification::centredLeft, theme::textFaint);
    }
}

void SequencerView::paintLane (juce::Graphics& g, int lane, int steps, Rect clip)
{
    const auto& info = mlx::laneInfo (lane);
    const auto colour = info.colour;
    const auto& values = pattern.lanes[lane];
    const auto len = values.length;
    const auto area = seq::stepAreaWidth ((float) getWidth());
    const auto sw = area / (float) steps;
    const auto rowY = seq::rowTop (lane);
    const auto rowH = seq::rowHeight (lane);

    const auto handle = seq::lengthHandle (lane);
    if (handle.expanded (2.0f).intersects (clip))
    {
        // A length of 16 is dimmed, so lanes that differ from it stand out in their own colour.
        theme::drawGlowText (g, juce::String (len), handle, theme::font (12.0f), len == 16 ? theme::textDim : colour,
                             juce::Justification::centred);
        const auto cy = handle.getCentreY();
        g.setColour (theme::textFaint);
        // The minus and plus marks sit at fixed x inside the handle, which spans 78 to 118;
        // mouseUp splits it at 98, so they have to move with handleLeft and handleWidth.
        g.fillRect (Rect (81.0f, cy - 0.5f, 3.0f, 1.0f));
        g.fillRect (Rect (112.0f, cy - 0.5f, 3.0f, 1.0f));
        g.fillRect (Rect (113.0f, cy - 1.5f, 1.0f, 3.0f));
    }

    for (int s = 0; s < steps; ++s)
    {
        const auto cell = seq::cell (lane, s, area, steps);
        const auto v = values.values[s];

        // Shading spans four columns, so it is tested before the cell's own clip check can skip
        // the step; otherwise a repaint of column 2 alone would lose it.
        if (s % 4 == 0)
        {
            const auto shading = seq::beat (lane, s, area, steps);
            if (shading.intersects (clip))
            {
                g.setColour (Colour (0x08ffffff));
                g.fillRect (shading);
            }
        }

        // Nothing of a cell reaches more than two pixels past it (a gate's glow and shadow).
        if (! cell.expanded (2.0f).intersects (clip))
            continue;

        // Steps past the lane's length are only darkened: their values stay in the pattern but are
        // not shown.
        if (s >= len)
        {
            g.setColour (Colour (0x80000000));
            g.fillRect (cell);
            continue;
        }

        switch (lane)
        {
            case mlx::Lane::steps:
                gateKey (g, cell, v > 0.5f, colour);
                break;
            case mlx::Lane::length:
                // The bar follows the position in lengthSteps, not the length itself: 1.0 is entry
                // 3 and fills 4 / 12, and the shortest gate still shows 1 / 12. The 12 is the
                // table's size and has to follow it.
                unipolar (g, cell, (float) (seq::nearestLengthIndex (v) + 1) / 12.0f, colour, 0.8f);
                // Text needs 22 pixels a column, that is a step area of 352 for 16 columns or 704
                // for 32.
                if (sw >= 22.0f)
                    valueText (g, mlx::Lane::length, v, cell, 9.5f);
                break;
            case mlx::Lane::note:
                bipolar (g, cell, juce::jlimit (-1.0f, 1.0f, v / info.max), colour, 0.9f);
                if (std::abs (v) > 0.5f && sw >= 22.0f)
                    valueText (g, mlx::Lane::note, v, cell, 10.0f);
                break;
            case mlx::Lane::velocity:
            {
                const auto n = (v - info.min) / (info.max - info.min);
                // Higher values are more opaque as well as taller: 0.55 at the minimum, 0.95 at
                // the maximum.
                unipolar (g, cell, n, colour, 0.55f + 0.4f * n);
                break;
            }
            case mlx::Lane::cutoff:
                bipolar (g, cell, juce::jlimit (-1.0f, 1.0f, v / info.max), colour, 0.9f);
                break;
            case mlx::Lane::delay:
            case mlx::Lane::reverb:
                unipolar (g, cell, (v - info.min) / (info.max - info.min), colour, 0.85f);
                // Where 100 % of the send sits.
                g.setColour (Colour (0x2effffff));
                g.fillRect (Rect (cell.getX(), cell.getY() + cell.getHeight() / 2.0f - 0.5f, cell.getWidth(), 1.0f));
                break;
            default:
                unipolar (g, cell, (v - info.min) / (info.max - info.min), colour, 0.85f);
                break;
        }
    }

    if (lane == mlx::Lane::steps && len > 0)
    {
        // Each gate's length, read from the length lane at its own position.
        const auto& gates = pattern.lanes[mlx::Lane::length];
        // Kept to at least 1, as the modulo below divides by it.
        const auto gatesLength = juce::jlimit (1, mlx::maxSteps, gates.length);
        for (int s = 0; s < juce::jmin (len, steps); ++s)
        {
            if (values.values[s] <= 0.5f)
                continue;
            // The two lanes loop separately: with 3 gate lengths, step 5 takes entry 2.
            const auto gate = gates.values[((s % gatesLength) + gatesLength) % gatesLength];
            const auto x = seq::stepLeft + (float) s * sw;
            // The strip runs for gate columns, cut 2 pixels before the end of the step area: a
            // gate of 4 with 40 pixel columns ends 160 pixels from the step's left edge unless it
            // meets that limit. It can cross later cells, which is why this runs after the cell
            // loop and tests the strip's own box against the clip.
            const auto e = juce::jmin (x + gate * sw, seq::stepLeft + area - 2.0f) - x;
            const Rect strip (x + 1.0f, 67.0f, juce::jmax (e - 1.0f, 4.0f), 5.0f);
            if (! strip.intersects (clip))
                continue;
            g.setColour (theme::orange.withAlpha ((juce::uint8) 0x40));
            g.fillRoundedRectangle (strip, 2.5f);
            g.setColour (theme::orange);
            g.fillRoundedRectangle ({ x + 2.0f, 68.0f, juce::jmax (e - 3.0f, 3.0f), 3.0f }, 1.5f);
        }
    }

    // Marks the lane's end on the border between its last step and the first dark one; a lane that
    // fills the view has no mark.
    if (len < steps)
    {
        const auto x = seq::stepLeft + (float) len * sw;
        g.setColour (colour.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (Rect (x - 2.5f, rowY + 1.0f, 5.0f, rowH - 2.0f));
        g.setColour (colour);
        g.fillRect (Rect (x - 1.0f, rowY + 1.0f, 2.0f, rowH - 2.0f));
    }

    const auto p = laneStep[lane];
    // Drawn last, over cells and end mark. A step below zero or past the visible columns draws
    // nothing.
    if (running && p >= 0 && p < steps)
    {
        const auto box = seq::playhead (lane, p, area, steps);
        const auto tone = lane == mlx::Lane::steps ? juce::Colours::white : colour;
        g.setColour (tone.withAlpha ((juce::uint8) 0x2e));
        g.fillRoundedRectangle (box.expanded (1.0f), 4.0f);
        g.setColour (lane == mlx::Lane::steps ? juce::Colours::white : colour.brighter (0.5f));
        g.drawRoundedRectangle (box, 3.0f, 1.4f);
    }
}
