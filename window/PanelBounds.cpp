#include "window/PanelBounds.h"

namespace
{
// Whether the framework's mouse drags one of the resizers: the editor's corner or the
// window's edge. A window manager's own resize can leave the framework believing its
// mouse is dragging too (the pointer comes back with a button held), but over no resizer.
bool resizerDragged()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumDraggingMouseSources(); ++i)
        if (auto* source = desktop.getDraggingMouseSource (i))
            if (auto* under = source->getComponentUnderMouse();
                dynamic_cast<juce::ResizableCornerComponent*> (under) != nullptr
                || dynamic_cast<juce::ResizableBorderComponent*> (under) != nullptr)
                return true;
    return false;
}
} // namespace

PanelBounds::PanelBounds (std::function<bool()> isInWindow) : inWindow (std::move (isInWindow)) {}

void PanelBounds::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                               bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight)
{
    // Anything but our resizers sizing the editor in a window hands down the size its
    // window was given.
    if (inWindow() && ! resizerDragged())
        return;
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft, stretchingBottom,
                                                   stretchingRight);
}
