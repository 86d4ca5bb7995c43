#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "window/WorkAreaWatch.h"

#include <functional>
#include <optional>

// Keeps the editor's window inside the user area of the display it is on.
namespace screenfit
{
// The largest scale, at most `wanted` and at least `smallest`, at which a canvas of
// `canvas` units (whole pixels, rounded as the editor rounds its size) fits in `room`.
float largestScale (float wanted, float smallest, juce::Point<int> canvas, juce::Point<int> room);

// The largest scale, at most `largest`, at which a canvas of `canvas` units lies whole in
// an editor of `size` pixels: the panel shown in a window of whatever size it was given.
float scaleInside (juce::Point<int> size, juce::Point<int> canvas, float largest);

// Where a canvas shown at `scale` lies centred in an editor of `size` pixels: the offset of
// its top-left corner, in whole pixels.
juce::Point<int> centredOffset (juce::Point<int> size, juce::Point<int> canvas, float scale);

// `window` moved by as little as puts it inside `area`; its top-left edges win where it is larger.
juce::Rectangle<int> keptInside (juce::Rectangle<int> window, juce::Rectangle<int> area);

// Where on the screen `editor` may lie: the user area of the display its window is on, less
// the frame its window draws around it. Nothing while it is in no window on the desktop.
std::optional<juce::Rectangle<int>> room (const juce::Component& editor);

// Tells its owner when the editor's window or the display it is on may have changed:
// the editor went into a window (or out of one), its window moved or took a new size, or
// the screens changed.
class Watch : private juce::ComponentMovementWatcher,
              private WorkAreaWatch::Listener
{
public:
    Watch (juce::Component& editor, std::function<void()> changed);
    ~Watch() override;

private:
    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void workAreaChanged() override;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    juce::Component& editor;
    std::function<void()> changed;
    bool hearing = false; // told of the screens' changes, from the first window on
};
} // namespace screenfit
