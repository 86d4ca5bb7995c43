// The panel's side of the update check: the banner, the requests, the answers
// and the notices of a check the user asked for.

#include "window/MainPanel.h"

#include "presets/Settings.h"
#include "updates/Endpoint.h"
#include "updates/Links.h"
#include "updates/Schedule.h"

namespace
{
const juce::String ownVersion { JucePlugin_VersionString };

mlx::updates::Release rememberedRelease()
{
    return mlx::updates::checked ({ mlx::getSetting ("latestVersion", {}), mlx::getSetting ("latestPage", {}),
                                    mlx::getSetting ("latestMac", {}), mlx::getSetting ("latestWindows", {}) });
}

// Every answer is remembered, also when no window is left to show it: the next
// window announces it without asking, and the automatic check waits a day.
void rememberAnswer (const mlx::updates::Release& release)
{
    mlx::saveSettings ({ { "lastUpdateCheck", juce::String (juce::Time::currentTimeMillis()) },
                         { "latestVersion", release.version },
                         { "latestPage", release.page },
                         { "latestMac", release.mac },
                         { "latestWindows", release.windows } });
}
} // namespace

void MainPanel::announceOnOpening()
{
    const auto remembered = rememberedRelease();
    if (mlx::updates::worthAnnouncing (remembered, mlx::getSetting ("skippedVersion", {}), ownVersion))
        showUpdate (remembered);

    if (mlx::updates::updateChecksEnabled()
        && mlx::updates::automaticCheckDue (mlx::getSetting ("autoUpdateCheck", "1"), mlx::getSetting ("lastUpdateCheck", {}),
                                            juce::Time::currentTimeMillis()))
        startAutomaticUpdateCheck();
}

void MainPanel::startAutomaticUpdateCheck()
{
    juce::Timer::callAfterDelay (mlx::updates::automaticCheckDelayMs,
                                 [safe = juce::Component::SafePointer<MainPanel> (this)] {
                                     if (safe != nullptr)
                                         safe->checkForUpdates (false);
                                 });
}

void MainPanel::checkForUpdates (bool manual)
{
    checker->check ([safe = juce::Component::SafePointer<MainPanel> (this), manual] (bool ok,
                                                                                      const mlx::updates::Release& release) {
        if (ok)
            rememberAnswer (release);
        if (safe != nullptr)
            safe->updateAnswered (manual, ok, release);
    });
}

void MainPanel::updateAnswered (bool manual, bool ok, const mlx::updates::Release& release)
{
    if (! ok)
    {
        if (manual)
            tell ("Couldn't reach " + mlx::updates::makerDomain() + ". Check your internet connection and try again.");
        return;
    }

    // A manual check announces a skipped version too: the user asked.
    const auto skipped = manual ? juce::String() : mlx::getSetting ("skippedVersion", {});
    if (mlx::updates::worthAnnouncing (release, skipped, ownVersion))
        showUpdate (release);
    else if (manual)
        tell ("Marlock " + ownVersion + " is the latest version.");
}

void MainPanel::showUpdate (const mlx::updates::Release& release)
{
    pendingRelease = release;
    banner.setMessage ("Marlock " + release.version + " is out.");
    banner.setVisible (true);
    banner.toFront (false);
    banner.repaint();
}

void MainPanel::download()
{
    openLink (mlx::updates::downloadLink (pendingRelease));
    banner.setVisible (false);
}

void MainPanel::skipRelease()
{
    mlx::saveSettings ({ { "skippedVersion", pendingRelease.version } });
    banner.setVisible (false);
}

void MainPanel::tell (const juce::String& message)
{
    notice = compat::showScopedMessageAsync (juce::MessageBoxIconType::InfoIcon, "Marlock updates", message, this);
}

void MainPanel::openLink (const juce::String& link)
{
    // Links come from the update service's answer and the settings file: only a
    // plain https address reaches the browser call.
    const auto url = mlx::updates::browsableUrl (link);
    if (! url.isEmpty() && launchBrowser)
        launchBrowser (url);
}
