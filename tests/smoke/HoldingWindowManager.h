#pragma once

// A window manager of the test's own on the display that DISPLAY names: it holds every
// window at one size, as a tiling window manager holds its tiles. It maps each window at
// that size and answers every request with a ConfigureNotify of the size it holds, as a
// window manager answers a request it refuses (ICCCM 4.1.5), and counts the requests for
// another size. It runs on a thread and a connection of its own until it goes.
#include <X11/Xlib.h>

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <thread>
#include <poll.h>

class HoldingWindowManager
{
public:
    explicit HoldingWindowManager (juce::Rectangle<int> heldBounds) : held (heldBounds)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        // Only one client may redirect the root's children: the one window manager.
        XSelectInput (display, DefaultRootWindow (display), SubstructureRedirectMask | SubstructureNotifyMask);
        XSync (display, False);
        thread = std::thread ([this] { run(); });
    }

    ~HoldingWindowManager()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (display != nullptr)
            XCloseDisplay (display);
    }

    HoldingWindowManager (const HoldingWindowManager&) = delete;
    HoldingWindowManager& operator= (const HoldingWindowManager&) = delete;

    bool running() const { return display != nullptr; }
    // Requests for a size other than the one held, so far.
    int refused() const { return refusedRequests; }

private:
    void run()
    {
        pollfd connection { ConnectionNumber (display), POLLIN, 0 };
        while (! stop)
        {
            if (XPending (display) == 0)
            {
                poll (&connection, 1, 50);
                continue;
            }
            XEvent event {};
            XNextEvent (display, &event);
            if (event.type == MapRequest)
            {
                const auto w = event.xmaprequest.window;
                XMoveResizeWindow (display, w, held.getX(), held.getY(), (unsigned) held.getWidth(), (unsigned) held.getHeight());
                XMapWindow (display, w);
                XSetInputFocus (display, w, RevertToPointerRoot, CurrentTime);
                tell (w);
            }
            else if (event.type == ConfigureRequest)
            {
                const auto& r = event.xconfigurerequest;
                if (((r.value_mask & CWWidth) != 0 && r.width != held.getWidth())
                    || ((r.value_mask & CWHeight) != 0 && r.height != held.getHeight()))
                    ++refusedRequests;
                XMoveResizeWindow (display, r.window, held.getX(), held.getY(), (unsigned) held.getWidth(), (unsigned) held.getHeight());
                tell (r.window);
            }
            XFlush (display);
        }
    }

    // The window's bounds as the window manager holds them, sent to it.
    void tell (Window w)
    {
        XConfigureEvent e {};
        e.type = ConfigureNotify;
        e.display = display;
        e.event = w;
        e.window = w;
        e.x = held.getX();
        e.y = held.getY();
        e.width = held.getWidth();
        e.height = held.getHeight();
        e.above = None;
        XSendEvent (display, w, False, StructureNotifyMask, reinterpret_cast<XEvent*> (&e));
    }

    const juce::Rectangle<int> held;
    Display* display = nullptr;
    std::atomic<bool> stop { false };
    std::atomic<int> refusedRequests { 0 };
    std::thread thread;
};
