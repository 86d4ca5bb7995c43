#pragma once

// What a test sees of a screen where windows draw straight onto it (no compositing): the
// screen's pixels in an area, its top-level windows and menus as they lie on it, and
// pictures compared pixel by pixel.
#include "XPicture.h"

#include <X11/Xlib.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace onscreen
{
// The screen as it shows in an area.
inline juce::Image screenPicture (Display* display, juce::Rectangle<int> area)
{
    return xwindows::pictureOf (XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                           (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap));
}

// The top-level windows on the screen (as the window manager framed them), bottom first.
struct TopLevel
{
    Window window;
    juce::Rectangle<int> bounds;
    bool overrideRedirect; // a menu: neither framed nor placed by the window manager
};

inline std::vector<TopLevel> topLevels (Display* display)
{
    std::vector<TopLevel> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (! XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &n))
        return found;
    for (unsigned int i = 0; i < n; ++i)
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes (display, children[i], &a) && a.map_state == IsViewable)
            found.push_back ({ children[i], { a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width },
                               a.override_redirect != 0 });
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

// The largest menu that is on the screen now and was not among `before`.
inline std::optional<juce::Rectangle<int>> newMenu (Display* display, const std::vector<TopLevel>& before)
{
    std::optional<juce::Rectangle<int>> menu;
    for (const auto& t : topLevels (display))
    {
        const bool known = std::any_of (before.begin(), before.end(), [&] (const TopLevel& b) { return b.window == t.window; });
        if (t.overrideRedirect && ! known && (! menu || t.bounds.getWidth() * t.bounds.getHeight() > menu->getWidth() * menu->getHeight()))
            menu = t.bounds;
    }
    return menu;
}

inline std::vector<juce::Rectangle<int>> menus (Display* display)
{
    std::vector<juce::Rectangle<int>> found;
    for (const auto& t : topLevels (display))
        if (t.overrideRedirect)
            found.push_back (t.bounds);
    return found;
}

// A window's frame on the screen: the top-level window that holds it.
inline juce::Rectangle<int> frameOf (Display* display, Window window)
{
    for (Window w = window;;)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (! XQueryTree (display, w, &root, &parent, &children, &n))
            return {};
        if (children != nullptr)
            XFree (children);
        if (parent == root || parent == 0)
        {
            for (const auto& t : topLevels (display))
                if (t.window == w)
                    return t.bounds;
            return {};
        }
        w = parent;
    }
}

// A window's own area on the screen, inside any frame.
inline juce::Rectangle<int> areaOf (Display* display, Window window)
{
    XWindowAttributes a {};
    if (! XGetWindowAttributes (display, window, &a))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, a.width, a.height };
}

// Two pictures of one size, compared pixel by pixel.
class Comparison
{
public:
    Comparison (const juce::Image& a, const juce::Image& b)
        : first (a, juce::Image::BitmapData::readOnly), second (b, juce::Image::BitmapData::readOnly)
    {
    }

    // Whether a channel of the pixel differs by more than `limit`.
    bool differs (int x, int y, int limit) const
    {
        const auto* p = first.getPixelPointer (x, y);
        const auto* q = second.getPixelPointer (x, y);
        for (int channel = 0; channel < std::min (first.pixelStride, 3); ++channel)
            if (std::abs ((int) p[channel] - (int) q[channel]) > limit)
                return true;
        return false;
    }

private:
    const juce::Image::BitmapData first, second;
};

// What differs clearly between two pictures of one size: more than a blur of the edges.
constexpr int clearly = 60;

// Pixels of two pictures of one size that differ clearly.
inline int changedPixels (const juce::Image& a, const juce::Image& b)
{
    const Comparison pictures (a, b);
    int changed = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            changed += pictures.differs (x, y, clearly) ? 1 : 0;
    return changed;
}

// The rightmost column in which two pictures of one size differ clearly; -1 when none.
inline int rightmostDifference (const juce::Image& a, const juce::Image& b)
{
    const Comparison pictures (a, b);
    for (int x = a.getWidth(); --x >= 0;)
        for (int y = 0; y < a.getHeight(); ++y)
            if (pictures.differs (x, y, clearly))
                return x;
    return -1;
}

// The leftmost column in which two pictures of one size differ clearly; the width when none.
inline int leftmostDifference (const juce::Image& a, const juce::Image& b)
{
    const Comparison pictures (a, b);
    for (int x = 0; x < a.getWidth(); ++x)
        for (int y = 0; y < a.getHeight(); ++y)
            if (pictures.differs (x, y, clearly))
                return x;
    return a.getWidth();
}
} // namespace onscreen
