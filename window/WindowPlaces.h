#pragma once

// X11 only: included where the X declarations are wanted.
#include <X11/Xlib.h>

#include <array>
#include <cstddef>
#include <utility>

// Where each of the app's windows was last said to be, by the X server (relative to the
// window's parent, with the sibling just below it) and by a window manager's own
// ConfigureNotify (ICCCM 4.1.5: on the screen), for the few windows the app has at once.
// Filled inside Xlib's event converter, on any thread, with the display locked: fixed in
// size, it allocates nothing.
struct WindowPlaces
{
    struct Place
    {
        Window window = 0;
        bool sent = false; // a window manager's
        int x = 0, y = 0;
        Window above = 0;

        bool operator== (const Place& o) const
        {
            return window == o.window && sent == o.sent && x == o.x && y == o.y && above == o.above;
        }
    };

    // True when the window was last said to be just there; remembers the place either way.
    // A window new to the table takes a place that no window holds (never used, or one
    // that closed): every menu and tooltip is a new window, and the windows still open
    // keep theirs however many came and went.
    bool unchanged (const XConfigureEvent& e)
    {
        const Place place { e.window, e.send_event != False, e.x, e.y, e.above };
        Place* free = nullptr;
        for (auto& p : places)
        {
            if (p.window == e.window && p.sent == place.sent)
                return std::exchange (p, place) == place;
            if (free == nullptr && p.window == 0)
                free = &p;
        }
        if (free == nullptr)
        {
            // More windows open than the app ever has at once: one place goes, in turn.
            free = &places[next];
            next = (next + 1) % places.size();
        }
        *free = place;
        return false;
    }

    void forget (Window window)
    {
        for (auto& p : places)
            if (p.window == window)
                p = {};
    }

    std::array<Place, 32> places {};
    std::size_t next = 0;
};
