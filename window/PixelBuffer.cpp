#include "window/PixelBuffer.h"

#include "window/CopyPixels.h"

#include <cmath>

namespace
{
// The renderer draws shapes a little differently in the last pixels before a clip's edge:
// an area is drawn this much larger, and only its inside kept.
constexpr int margin = 2;

juce::Rectangle<int> devicePixels (juce::Rectangle<int> area, float scale)
{
    return area.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
}
} // namespace

PixelBuffer::PixelBuffer (juce::Component& c, std::function<juce::RectangleList<int>()> isOutdated)
    : owner (c), outdated (std::move (isOutdated))
{
}

void PixelBuffer::paint (juce::Graphics& g)
{
    // The context's pixels per unit of the owner: the owner's transform, the window's
    // scale and the display's density together.
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! std::isfinite (s) || s <= 0.0f)
    {
        releaseResources();
        owner.paintEntireComponent (g, false);
        return;
    }

    const auto size = devicePixels (owner.getLocalBounds(), s);
    if (s != scale || size != bounds)
    {
        // The first picture at a new size goes straight to the screen: a buffer
        // filled now would only add a copy. The next paint starts the buffer.
        scale = s;
        bounds = size;
        image = {};
        saved = {};
        owner.paintEntireComponent (g, false);
        return;
    }
    if (size.isEmpty())
        return;
    if (outdated)
        for (const auto& area : outdated())
            invalidate (area);
    if (image.isNull())
    {
        image = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        saved = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), false);
        stale = size;
    }

    // Only what this paint shows is drawn now; the rest waits until it is shown.
    auto due = stale;
    due.clipTo (devicePixels (g.getClipBounds(), scale));
    due.consolidate();
    for (const auto& r : due)
        redraw (r);
    redrawn.add (due);
    stale.subtract (due);

    // Only the part the clip shows: the renderer's work on an image grows with all of its lines.
    const auto shown = devicePixels (g.getClipBounds(), scale).getIntersection (image.getBounds());
    if (shown.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setColour (juce::Colours::black);
    g.drawImageTransformed (image.getClippedImage (shown),
                            juce::AffineTransform::translation ((float) shown.getX(), (float) shown.getY())
                                .scaled (1.0f / scale));
}

// One plain rectangle per pass: a clip of many pieces under a scale is a path the
// renderer does not walk reliably. Drawn in place, on the same device pixels as a direct
// paint, so that gradients and glyphs come out the same.
void PixelBuffer::redraw (juce::Rectangle<int> pixels)
{
    const auto drawn = pixels.expanded (margin).getIntersection (image.getBounds());
    juce::RectangleList<int> around (drawn);
    around.subtract (pixels);
    for (const auto& r : around)
        copyPixels (image, saved, r);

    image.clear (drawn);
    {
        juce::Graphics buffer (image);
        buffer.reduceClipRegion (drawn);
        buffer.addTransform (juce::AffineTransform::scale (scale));
        owner.paintEntireComponent (buffer, false);
    }
    for (const auto& r : around)
        copyPixels (saved, image, r);
}

bool PixelBuffer::invalidateAll()
{
    stale = bounds;
    return true;
}

bool PixelBuffer::invalidate (const juce::Rectangle<int>& area)
{
    if (scale > 0.0f)
        stale.add (devicePixels (area, scale));
    return true;
}

void PixelBuffer::releaseResources()
{
    image = {};
    saved = {};
    scale = 0.0f;
    bounds = {};
    stale.clear();
}

juce::RectangleList<int> PixelBuffer::takeRedrawnArea()
{
    return std::exchange (redrawn, {});
}
