// The framework's X11 declarations are wanted here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/SizeHints.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace sizehints
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// The panel's shape within a quarter of a percent either way: the window's size is whole
// pixels, rounded from the scale, and a window manager keeping the shape exactly would
// take a pixel off.
constexpr int slack = 400;

::Display* frameworksDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

::Window windowOf (juce::ComponentPeer& peer)
{
    return (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
}

// `given` with the smallest, the largest and the shape of `hints` in it, in physical
// pixels; the place and size the framework asks for stay as they are.
XSizeHints withHints (XSizeHints given, const Hints& h, double pixelsPerUnit)
{
    const auto px = [pixelsPerUnit] (int v) { return juce::roundToInt ((double) v * pixelsPerUnit); };
    given.flags = (given.flags & (USPosition | USSize | PPosition | PSize | PWinGravity)) | PMinSize | PMaxSize | PAspect | PBaseSize;
    given.min_width = px (h.smallest.x);
    given.min_height = px (h.smallest.y);
    given.max_width = px (h.largest.x);
    given.max_height = px (h.largest.y);
    given.base_width = px (h.frame.x);
    given.base_height = px (h.frame.y);
    given.min_aspect = { (slack - 1) * h.shape.x, slack * h.shape.y };
    given.max_aspect = { (slack + 1) * h.shape.x, slack * h.shape.y };
    return given;
}

// The hints kept for the app's windows, and the framework's own writer of them. The
// framework writes a window's size hints anew each time it asks for the window's place or
// size, and again of itself when it has not painted for a while: the size it asks for, and
// for a moment that the window takes no other, which ends a window manager's resize under
// way. Every write of the framework's goes through `keepingHints`, which puts ours in.
// Message thread only, as the framework writes them there.
struct Kept
{
    ::Window window;
    Hints hints;
    double pixelsPerUnit;
    std::optional<juce::Point<int>> placeAsked; // physical pixels
};

struct Table
{
    std::vector<Kept> windows;
    juce::X11Symbols::XSetWMNormalHints frameworks = nullptr;
};

Table& table()
{
    static Table t;
    return t;
}

void keepingHints (::Display* display, ::Window window, XSizeHints* given)
{
    auto& t = table();
    for (auto& kept : t.windows)
        if (kept.window == window && given != nullptr)
        {
            // The framework writes the place it asks for as it asks for it.
            if ((given->flags & USPosition) != 0)
                kept.placeAsked = juce::Point<int> (given->x, given->y);
            auto ours = withHints (*given, kept.hints, kept.pixelsPerUnit);
            t.frameworks (display, window, &ours);
            return;
        }
    t.frameworks (display, window, given);
}

// What the window holds now: the place and size the framework last asked for.
XSizeHints held (::Display* display, ::Window window)
{
    XSizeHints now {};
    const juce::XWindowSystemUtilities::GetXProperty got (display, window, XA_WM_NORMAL_HINTS, 0, 18, false, XA_WM_SIZE_HINTS);
    if (got.success && got.actualFormat == 32 && got.numItems >= 5 && got.data != nullptr)
    {
        const auto* v = juce::unalignedPointerCast<const long*> (got.data);
        now.flags = v[0];
        now.x = (int) v[1];
        now.y = (int) v[2];
        now.width = (int) v[3];
        now.height = (int) v[4];
    }
    return now;
}
} // namespace

void tell (juce::ComponentPeer& peer, const Hints& hints)
{
    auto* display = frameworksDisplay();
    const auto window = windowOf (peer);
    if (display == nullptr || window == 0)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    auto& t = table();
    if (x11->xSetWMNormalHints != keepingHints)
    {
        t.frameworks = x11->xSetWMNormalHints;
        x11->xSetWMNormalHints = keepingHints;
    }

    const Kept wanted { window, hints, peer.getPlatformScaleFactor(), {} };
    const auto found = std::find_if (t.windows.begin(), t.windows.end(), [window] (const Kept& k) { return k.window == window; });
    if (found == t.windows.end())
        t.windows.push_back (wanted);
    else if (found->hints == hints && juce::approximatelyEqual (found->pixelsPerUnit, wanted.pixelsPerUnit))
        return;
    else
        *found = { window, hints, wanted.pixelsPerUnit, found->placeAsked };

    // Written at once, with the place and size the window holds.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto now = held (display, window);
    keepingHints (display, window, &now);
    x11->xFlush (display);
}

std::optional<juce::Point<int>> placeAskedFor (juce::ComponentPeer& peer)
{
    const auto window = windowOf (peer);
    for (const auto& kept : table().windows)
        if (kept.window == window && kept.placeAsked)
            return (kept.placeAsked->toDouble() / kept.pixelsPerUnit).roundToInt();
    return {};
}

void forget (void* nativeWindow)
{
    auto& windows = table().windows;
    const auto window = (::Window) (juce::pointer_sized_uint) nativeWindow;
    windows.erase (std::remove_if (windows.begin(), windows.end(), [window] (const Kept& k) { return k.window == window; }),
                   windows.end());
}

bool heldByWindowManager (juce::ComponentPeer& peer)
{
    auto* display = frameworksDisplay();
    const auto window = windowOf (peer);
    if (display == nullptr || window == 0)
        return false;
    using juce::XWindowSystemUtilities::Atoms;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const Atom holding[] = { Atoms::getIfExists (display, "_NET_WM_STATE_MAXIMIZED_VERT"),
                             Atoms::getIfExists (display, "_NET_WM_STATE_MAXIMIZED_HORZ"),
                             Atoms::getIfExists (display, "_NET_WM_STATE_FULLSCREEN") };
    const juce::XWindowSystemUtilities::GetXProperty state (display, window, Atoms::getIfExists (display, "_NET_WM_STATE"), 0, 64,
                                                             false, XA_ATOM);
    if (! state.success || state.actualFormat != 32 || state.data == nullptr)
        return false;
    const auto* atoms = juce::unalignedPointerCast<const long*> (state.data);
    for (unsigned long i = 0; i < state.numItems; ++i)
        for (const auto atom : holding)
            if (atom != None && (Atom) atoms[i] == atom)
                return true;
    return false;
}
#else
void tell (juce::ComponentPeer&, const Hints&) {}
std::optional<juce::Point<int>> placeAskedFor (juce::ComponentPeer&) { return {}; }
void forget (void*) {}
bool heldByWindowManager (juce::ComponentPeer&) { return false; }
#endif
} // namespace sizehints
