#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// What the window manager is told of the sizes the app's window may take, and what it
// says of the window. The framework tells an X window manager only the size it asks for,
// and, for a moment each time it asks, that the window takes no other, which ends a
// resize under way; a window manager that resizes the window by itself (by mouse, by
// keyboard, to maximise it) then knows neither the panel's shape nor how large the window
// may grow. JUCE 7 has no way to say more: the framework's writer of the hints is taken
// over from its table of X functions. Message thread; on X11 only, elsewhere nothing is
// told and nothing is held.
namespace sizehints
{
// The sizes of a whole window: the frame the app draws around its panel (title bar,
// border), which the window manager takes off before it keeps the shape, and the
// smallest and largest sizes, frame included.
struct Hints
{
    juce::Point<int> frame, smallest, largest;
    juce::Point<int> shape; // width : height of the window less its frame

    bool operator== (const Hints& o) const
    {
        return frame == o.frame && smallest == o.smallest && largest == o.largest && shape == o.shape;
    }
};

// Tells the window manager `hints` for the window of `peer`, keeping the place and size
// the framework last asked for, and keeps them in every later write of the framework's,
// until forgotten. Writes only when they changed.
void tell (juce::ComponentPeer& peer, const Hints& hints);
// Where the framework last asked the window of `peer` to lie, as it asked (the place
// written with its hints); nothing before the window was told its hints.
std::optional<juce::Point<int>> placeAskedFor (juce::ComponentPeer& peer);

// The window (a peer's native handle) goes back to the framework's own hints from its
// next write on.
void forget (void* nativeWindow);

// Whether the window manager holds the window at a size of its own: maximised, in either
// direction, or full screen.
bool heldByWindowManager (juce::ComponentPeer& peer);
} // namespace sizehints
