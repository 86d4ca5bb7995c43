#include "window/ScreenFit.h"

#include <cmath>

namespace screenfit
{
float largestScale (float wanted, float smallest, juce::Point<int> canvas, juce::Point<int> room)
{
    const auto fits = [&] (float s) {
        return juce::roundToInt ((float) canvas.x * s) <= room.x && juce::roundToInt ((float) canvas.y * s) <= room.y;
    };
    if (fits (wanted))
        return wanted;
    // In thousandths, as the scale is kept in the settings: the largest that fits, from
    // the ratio of the room and then by the editor's rounding of its size.
    const auto most = (int) std::floor (1000.0f * wanted);
    auto k = juce::jmin (most, (int) std::floor (1000.0f * juce::jmin ((float) room.x / (float) canvas.x,
                                                                       (float) room.y / (float) canvas.y)));
    while (k + 1 <= most && fits ((float) (k + 1) / 1000.0f))
        ++k;
    while ((float) k / 1000.0f > smallest && ! fits ((float) k / 1000.0f))
        --k;
    return juce::jlimit (smallest, wanted, (float) k / 1000.0f);
}

float scaleInside (juce::Point<int> size, juce::Point<int> canvas, float largest)
{
    const auto fits = juce::jmin ((float) size.x / (float) canvas.x, (float) size.y / (float) canvas.y);
    return juce::jmin (largest, juce::jmax (fits, 1.0f / (float) juce::jmax (canvas.x, canvas.y)));
}

juce::Point<int> centredOffset (juce::Point<int> size, juce::Point<int> canvas, float scale)
{
    return { juce::jmax (0, (size.x - juce::roundToInt ((float) canvas.x * scale)) / 2),
             juce::jmax (0, (size.y - juce::roundToInt ((float) canvas.y * scale)) / 2) };
}

juce::Rectangle<int> keptInside (juce::Rectangle<int> window, juce::Rectangle<int> area)
{
    const auto x = juce::jmax (area.getX(), juce::jmin (window.getX(), area.getRight() - window.getWidth()));
    const auto y = juce::jmax (area.getY(), juce::jmin (window.getY(), area.getBottom() - window.getHeight()));
    return window.withPosition (x, y);
}

std::optional<juce::Rectangle<int>> room (const juce::Component& editor)
{
    const auto* window = editor.getTopLevelComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (window == &editor || peer == nullptr)
        return {};
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
    if (display == nullptr)
        return {};

    // The window's own frame (title bar, border) and the one the window manager adds.
    const auto windowBounds = window->getScreenBounds();
    const auto editorBounds = editor.getScreenBounds();
    auto frame = juce::BorderSize<int> (editorBounds.getY() - windowBounds.getY(), editorBounds.getX() - windowBounds.getX(),
                                        windowBounds.getBottom() - editorBounds.getBottom(),
                                        windowBounds.getRight() - editorBounds.getRight());
    // While the editor grows ahead of its window (our corner dragged), the window's frame
    // is not yet around it: no side of a frame is less than nothing.
    frame = { juce::jmax (0, frame.getTop()), juce::jmax (0, frame.getLeft()), juce::jmax (0, frame.getBottom()),
              juce::jmax (0, frame.getRight()) };
    if (const auto native = peer->getFrameSizeIfPresent())
        frame = frame.addedTo (*native);
    return frame.subtractedFrom (display->userArea);
}

Watch::Watch (juce::Component& e, std::function<void()> onChange)
    : juce::ComponentMovementWatcher (&e), editor (e), changed (std::move (onChange))
{
}

Watch::~Watch()
{
    if (hearing)
        WorkAreaWatch::remove (*this);
}

void Watch::componentMovedOrResized (bool, bool) {}

void Watch::componentPeerChanged()
{
    if (! hearing && editor.getPeer() != nullptr)
    {
        WorkAreaWatch::add (*this);
        hearing = true;
    }
    changed();
}

void Watch::workAreaChanged()
{
    changed();
}


void Watch::componentVisibilityChanged()
{
    if (editor.isShowing())
        changed();
}

// The window moving on the screen leaves the editor where it is in its window, which the
// base class alone would not report. Its size is told once the window has taken it, the
// editor sized inside it.
void Watch::componentMovedOrResized (juce::Component& moved, bool wasMoved, bool wasResized)
{
    juce::ComponentMovementWatcher::componentMovedOrResized (moved, wasMoved, wasResized);
    if ((wasMoved || wasResized) && &moved == editor.getTopLevelComponent() && &moved != &editor)
        changed();
}
} // namespace screenfit
