#pragma once

// Where the panel shows in a picture of the app's window, and whether it shows whole: in
// its shape, as large as the window's editor allows, centred in it, the rest of the editor
// one plain colour, and all of it on the screen.
#include "AppRun.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <string>

namespace panelinwindow
{
// The framework's window around the editor: its title bar above, and the border by which
// its edges are dragged all round.
const juce::BorderSize<int> windowFrame { 30, 4, 4, 4 };
// The plain colour around a panel that does not fill its editor.
const juce::Colour around { 0xff07080a };
const juce::Point<int> canvas { 1400, 900 };

// The corner by which the editor is resized, drawn over its lower right.
constexpr int cornerGrip = 18;

// The smallest box, in the window's pixels, that holds every pixel of the editor that is
// not the plain colour around the panel, but for the corner grip; empty when there is none.
inline juce::Rectangle<int> panelBox (const juce::Image& window)
{
    const auto editor = windowFrame.subtractedFrom (window.getBounds());
    const auto grip = editor.withTrimmedLeft (editor.getWidth() - cornerGrip).withTrimmedTop (editor.getHeight() - cornerGrip);
    int left = editor.getRight(), top = editor.getBottom(), right = editor.getX() - 1, bottom = editor.getY() - 1;
    const juce::Image::BitmapData pixels (window, juce::Image::BitmapData::readOnly);
    for (int y = editor.getY(); y < editor.getBottom(); ++y)
        for (int x = editor.getX(); x < editor.getRight(); ++x)
            if (! grip.contains (x, y) && pixels.getPixelColour (x, y).withAlpha ((juce::uint8) 255) != around)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    return right < left ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

// The scale at which the panel lies whole in the editor of a window of `size`, as the
// app shows it: as large as fits, at most 1.6.
inline float scaleFor (juce::Point<int> size)
{
    const auto editor = windowFrame.subtractedFrom (juce::Rectangle<int> (size.x, size.y));
    return juce::jmin (1.6f, juce::jmin ((float) editor.getWidth() / (float) canvas.x, (float) editor.getHeight() / (float) canvas.y));
}

inline std::string text (juce::Rectangle<int> r) { return r.toString().toStdString(); }

// Whether `picture`, the app's window lying at `bounds` on a screen of `screen`, shows the
// whole panel: its box of the panel's size at the scale that fits, centred in the editor
// within a pixel, and the window inside the screen.
inline ::testing::AssertionResult showsWholePanel (const juce::Image& picture, juce::Rectangle<int> bounds, juce::Rectangle<int> screen)
{
    if (! picture.isValid())
        return ::testing::AssertionFailure() << "no picture of the window";
    const auto box = panelBox (picture);
    const auto editor = windowFrame.subtractedFrom (picture.getBounds());
    const auto scale = scaleFor ({ picture.getWidth(), picture.getHeight() });
    const auto width = (float) canvas.x * scale, height = (float) canvas.y * scale;
    const auto about = [] (int pixels, float wanted) { return std::abs ((float) pixels - wanted) <= 1.5f; };
    const auto said = [&] {
        return "the panel's box " + text (box) + " in the editor " + text (editor) + " of the window " + text (bounds) + ", at scale "
             + std::to_string (scale);
    };
    if (! screen.contains (bounds))
        return ::testing::AssertionFailure() << "the window " << text (bounds) << " reaches past the screen " << text (screen);
    if (! about (box.getWidth(), width) || ! about (box.getHeight(), height))
        return ::testing::AssertionFailure() << "not the whole panel in its shape: " << said();
    if (std::abs ((box.getX() - editor.getX()) - (editor.getRight() - box.getRight())) > 1
        || std::abs ((box.getY() - editor.getY()) - (editor.getBottom() - box.getBottom())) > 1)
        return ::testing::AssertionFailure() << "the panel is not centred: " << said();
    return ::testing::AssertionSuccess() << said();
}

// The window's bounds and picture once both have come to rest: two looks in a row alike.
struct AtRest
{
    juce::Rectangle<int> bounds;
    juce::Image picture;
};

inline AtRest atRest (apprun::App& app)
{
    AtRest rest;
    rest.picture = apprun::settledPicture ([&] {
        const auto now = app.currentBounds();
        const bool still = std::exchange (rest.bounds, now) == now;
        return still ? app.picture() : juce::Image();
    });
    return rest;
}
} // namespace panelinwindow
