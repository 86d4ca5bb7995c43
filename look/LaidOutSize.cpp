/*
 * Puts a window back to the size it has when keepLaidOutSize is called: a heap-allocated listener
 * notes that size and, after a resize to another one, restores it from an asynchronous update,
 * three times at most.
 */
#include "look/LaidOutSize.h"

namespace theme
{
namespace
{
class LaidOutSize : private juce::ComponentListener,
                    private juce::AsyncUpdater
{
public:
    explicit LaidOutSize (juce::Component& w) : window (w), wanted (w.getWidth(), w.getHeight())
    {
        window.addComponentListener (this);
    }

private:
    static constexpr int maxAsks = 3;

    bool hasItsSize() const { return window.getWidth() == wanted.x && window.getHeight() == wanted.y; }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        // Asked after the message that brought the size: the manager's answers come in a row.
        if (wasResized && window.isOnDesktop() && window.isVisible() && ! hasItsSize() && asks < maxAsks)
            triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        // Resizes that arrive before delivery share one update, so the size may be right again by
        // now; that run uses up no ask.
        if (hasItsSize())
            return;
        ++asks;
        window.setBounds (window.getBounds().withSizeKeepingCentre (wanted.x, wanted.y));
    }

    void componentBeingDeleted (juce::Component&) override
    {
        window.removeComponentListener (this);
        cancelPendingUpdate();
        // Has to come last, as no member may be touched afterwards.
        delete this;
    }

    juce::Component& window;
    const juce::Point<int> wanted;
    int asks = 0;
};
} // namespace

void keepLaidOutSize (juce::Component& window)
{
    new LaidOutSize (window); // deletes itself with the window
}
} // namespace theme
