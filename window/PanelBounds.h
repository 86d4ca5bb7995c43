#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's limits and the panel's shape, for the corner and the window's edges as the
// user drags them. A size that no drag of ours makes comes from the window the editor
// fills: in a window on the desktop it is the window manager's, and taken as it is, so
// that the editor fills its window and never answers a size the window manager holds with
// a request for another.
class PanelBounds : public juce::ComponentBoundsConstrainer
{
public:
    // `inWindow` tells whether the editor lies in a window on the desktop now.
    explicit PanelBounds (std::function<bool()> inWindow);

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                      bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override;

private:
    std::function<bool()> inWindow;
};
