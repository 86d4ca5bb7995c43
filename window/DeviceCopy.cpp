/*
 * Draws a picture stretched over an area, either directly or through a cached copy already
 * resampled to device pixels. The copy is rebuilt when the picture, scale, area or sub-pixel
 * offset changes, and each paint then draws only its visible part.
 */
#include "window/DeviceCopy.h"

#include <cmath>

void DeviceCopy::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area, juce::Point<float> origin)
{
    const auto device = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pictureScale = area.isEmpty() ? 0.0f : (float) picture.getWidth() / area.getWidth();
    // A picture 1000 wide over 500 units has scale 2: a device scale of 1 uses the copy, one of 2
    // draws directly, as does an empty area.
    if (! (device > 0.0f) || ! (device < pictureScale - 0.01f))
    {
        copy = {};
        from = {};
        g.drawImage (picture, area);
        return;
    }

    // Only the fraction matters, so a move by whole pixels keeps the copy; floor makes -0.25 into
    // 0.75.
    const juce::Point<float> fraction (origin.x - std::floor (origin.x), origin.y - std::floor (origin.y));
    if (copy.isNull() || picture != from || device != scale || fraction != offset || area != placed)
    {
        from = picture;
        scale = device;
        offset = fraction;
        placed = area;
        const auto onDevice = area.transformedBy (juce::AffineTransform::scale (device)).translated (fraction.x, fraction.y);
        copy = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) std::ceil (onDevice.getRight())),
                            juce::jmax (1, (int) std::ceil (onDevice.getBottom())), true);
        juce::Graphics onCopy (copy);
        onCopy.addTransform (juce::AffineTransform::scale (device).translated (fraction.x, fraction.y));
        onCopy.drawImage (picture, area);
    }
    // Only the part the clip shows: the renderer's work on an image grows with all of its lines.
    const auto toUnits = juce::AffineTransform::translation (-offset.x, -offset.y).scaled (1.0f / device);
    // The clip is taken from units to copy pixels, rounded outwards: at scale 0.5 with no offset,
    // units 0 to 100 are pixels 0 to 50.
    const auto shown = g.getClipBounds().toFloat().transformedBy (toUnits.inverted()).getSmallestIntegerContainer()
                           .getIntersection (copy.getBounds());
    if (! shown.isEmpty())
        g.drawImageTransformed (copy.getClippedImage (shown),
                                juce::AffineTransform::translation ((float) shown.getX(), (float) shown.getY()).followedBy (toUnits));
}
