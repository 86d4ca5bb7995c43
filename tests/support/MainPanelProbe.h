#pragma once

#include "window/MainPanel.h"

#include <functional>

// Reaches inside the main panel (a friend of it): ticks its 8 Hz timer on the test
// thread, reaches the browser, the look, the update banner and the bar's keys, answers
// for the gear menu, and replaces the desktop calls so that no browser or file manager
// starts.
struct MainPanelProbe
{
    static void tick (MainPanel& panel) { panel.timerCallback(); }
    static int timerInterval (MainPanel& panel) { return panel.isTimerRunning() ? panel.getTimerInterval() : 0; }
    static PresetBrowser& browser (MainPanel& panel) { return panel.browser; }
    static theme::Look& look (MainPanel& panel) { return panel.look; }

    static UpdateBanner& banner (MainPanel& panel) { return panel.banner; }
    static juce::TextButton& gearButton (MainPanel& panel) { return panel.gearButton; }
    static juce::TextButton& nextButton (MainPanel& panel) { return panel.nextButton; }
    static const mlx::updates::Release& pendingRelease (const MainPanel& panel) { return panel.pendingRelease; }

    // As if the gear menu answered with `id`.
    static void choose (MainPanel& panel, int id) { panel.gearMenuChosen (id); }

    static void onBrowser (MainPanel& panel, std::function<void (const juce::URL&)> f) { panel.launchBrowser = std::move (f); }
    // The file manager, as if it started (or not, when `started` says so).
    static void onReveal (MainPanel& panel, std::function<void (const juce::File&)> f, bool started = true)
    {
        panel.revealFolder = [f = std::move (f), started] (const juce::File& folder) {
            f (folder);
            return started;
        };
    }
};
