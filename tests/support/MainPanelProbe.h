#pragma once

#include "window/MainPanel.h"

// Ticks the panel's 8 Hz timer on the test thread and reaches the browser (a friend of the panel).
struct MainPanelProbe
{
    static void tick (MainPanel& panel) { panel.timerCallback(); }
    static int timerInterval (MainPanel& panel) { return panel.isTimerRunning() ? panel.getTimerInterval() : 0; }
    static PresetBrowser& browser (MainPanel& panel) { return panel.browser; }
    static theme::Look& look (MainPanel& panel) { return panel.look; }
};
