#include "window/PixelBuffer.h"

#include <optional>

namespace
{
// JUCE keeps the renderer's transform to itself. The buffer is only exact when it
// can check that the owner sits on whole device pixels, so read it from the
// software renderer, the one the window and the tests paint with.
struct RendererTransform : juce::LowLevelGraphicsSoftwareRenderer
{
    static juce::AffineTransform of (const juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        const auto& stack = renderer.*(&RendererTransform::stack);
        return stack->transform.getTransform();
    }
};

bool isWhole (float v) { return std::isfinite (v) && v == std::round (v); }

// The device scale when `t` is a scale by it and a whole-pixel shift, nothing else.
std::optional<float> wholePixelScale (const juce::AffineTransform& t)
{
    if (t.mat01 != 0.0f || t.mat10 != 0.0f || t.mat00 != t.mat11 || ! (t.mat00 > 0.0f)
        || ! isWhole (t.mat02) || ! isWhole (t.mat12))
        return {};
    return t.mat00;
}

std::optional<float> deviceScale (juce::Graphics& g)
{
    const auto* renderer = dynamic_cast<const juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return {};
    return wholePixelScale (RendererTransform::of (*renderer));
}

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
    const auto s = deviceScale (g);
    if (! s)
    {
        releaseResources();
        owner.paintEntireComponent (g, false);
        return;
    }

    const auto size = devicePixels (owner.getLocalBounds(), *s);
    if (*s != scale || size != bounds)
    {
        // The first picture at a new size goes straight to the screen: a buffer
        // filled now would only add a copy. The next paint starts the buffer.
        scale = *s;
        bounds = size;
        image = {};
        owner.paintEntireComponent (g, false);
        return;
    }
    if (size.isEmpty())
        return;
    if (image.isNull())
    {
        image = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        fresh = true;
        stale = size;
    }
    else if (outdated)
    {
        for (const auto& area : outdated())
            invalidate (area);
    }

    // Only what this paint shows is drawn now; the rest waits until it is shown.
    auto due = stale;
    due.clipTo (devicePixels (g.getClipBounds(), scale));
    if (! due.isEmpty())
    {
        if (! fresh)
            for (const auto& r : due)
                image.clear (r);
        fresh = false;
        juce::Graphics buffer (image);
        buffer.reduceClipRegion (due);
        buffer.addTransform (juce::AffineTransform::scale (scale));
        owner.paintEntireComponent (buffer, false);
        redrawn.add (due);
        stale.subtract (due);
    }

    juce::Graphics::ScopedSaveState state (g);
    g.setColour (juce::Colours::black);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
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
    scale = 0.0f;
    bounds = {};
    stale.clear();
}

juce::RectangleList<int> PixelBuffer::takeRedrawnArea()
{
    return std::exchange (redrawn, {});
}
