#pragma once

#include "window/MainPanel.h"

#include <functional>

// Reaches inside the main panel (a friend of it): the update banner, the gear
// menu's result handler, and the desktop calls, which tests replace so that no
// browser or file manager is started.
struct PanelProbe
{
    static UpdateBanner& banner (MainPanel& p) { return p.banner; }
    static juce::TextButton& gearButton (MainPanel& p) { return p.gearButton; }
    static const mlx::updates::Release& pendingRelease (const MainPanel& p) { return p.pendingRelease; }

    // As if the gear menu answered with `id`.
    static void choose (MainPanel& p, int id) { p.gearMenuChosen (id); }

    static void onBrowser (MainPanel& p, std::function<void (const juce::URL&)> f) { p.launchBrowser = std::move (f); }
    static void onReveal (MainPanel& p, std::function<void (const juce::File&)> f) { p.revealFolder = std::move (f); }
};
