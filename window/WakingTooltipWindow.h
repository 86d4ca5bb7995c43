#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "window/PendingInputWake.h"

// The editor's tooltip window. Its timer asks the X server where the mouse is, and that
// round trip can take a click that has just arrived into Xlib's queue while nothing is
// painted; the wake then looks for it. The tooltips themselves are the framework's.
class WakingTooltipWindow : public juce::TooltipWindow
{
public:
    WakingTooltipWindow (juce::Component* parent, PendingInputWake& w) : juce::TooltipWindow (parent), wake (w) {}

    // Called by the tooltip's timer right after it found the component under the mouse.
    juce::String getTipFor (juce::Component& c) override
    {
        wake.lookSoon();
        return juce::TooltipWindow::getTipFor (c);
    }

private:
    PendingInputWake& wake;
};
