/*
 * Builds the gear menu and carries out what is chosen from it. showGearMenu opens the menu without
 * waiting, and the chosen id later arrives in gearMenuChosen, which tells skins, sizes and single
 * actions apart by the id's range. Both sides therefore depend on the same numbering.
 */
#include "window/GearMenu.h"

#include "look/Theme.h"
#include "presets/Settings.h"
#include "updates/Endpoint.h"
#include "updates/Links.h"
#include "window/MainPanel.h"
#include "window/WorkNotices.h"

namespace gear
{
juce::PopupMenu menu (int currentSkin, bool automaticChecksOn)
{
    // No size is ticked: a dragged window is rarely at one of them.
    juce::PopupMenu sizes;
    // 115 % gets id 1115; the largest, 1150, stays well below the skin ids.
    for (int percent : { 60, 70, 80, 90, 100, 115, 130, 150 })
        sizes.addItem (windowSizeBase + percent, juce::String (percent) + " %");

    juce::PopupMenu colours;
    const auto& names = theme::skinNames();
    for (int i = 0; i < names.size(); ++i)
        colours.addItem (skinBase + i, names[i], true, i == currentSkin);

    juce::PopupMenu m;
    m.addSectionHeader ("MARLOCK " JucePlugin_VersionString);
    m.addSubMenu ("Colour", colours);
    m.addSubMenu ("Window size", sizes);
    m.addSeparator();
    // A build without an update host has no update check to offer.
    const bool canCheck = mlx::updates::updateChecksEnabled();
    m.addItem (checkNow, "Check for updates now", canCheck);
    // The tick needs canCheck too, so a disabled item never looks switched on.
    m.addItem (automaticChecks, "Check for updates automatically", canCheck, canCheck && automaticChecksOn);
    m.addSeparator();
    m.addItem (presetsFolder, "Open your presets folder");
    m.addItem (makerSite, mlx::updates::makerDomain());
    return m;
}
} // namespace gear

void MainPanel::showGearMenu()
{
    // Read at each opening; a setting not yet stored counts as on, and so does any value but "0".
    auto m = gear::menu (theme::skin, mlx::getSetting ("autoUpdateCheck", "1") != "0");
    theme::withLookOf (*this, m).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&gearButton),
                                                [safe = juce::Component::SafePointer<MainPanel> (this)] (int id) {
                                                    // The panel may be deleted while the menu is open;
                                                    // the pointer is then null and the choice is
                                                    // dropped.
                                                    if (safe != nullptr)
                                                        safe->gearMenuChosen (id);
                                                });
}

void MainPanel::gearMenuChosen (int id)
{
    // The highest range is tested first, since a skin id such as 2001 would also pass the window
    // size test. A dismissed menu's 0 matches no branch.
    if (id >= gear::skinBase)
    {
        // Capped at the last skin: with three skins, id 2005 would choose number 2.
        theme::chooseSkin (juce::jmin (id - gear::skinBase, (int) theme::skins.size() - 1));
        // Stored even when unchanged: the choice is the user's from now on.
        mlx::saveSettings ({ { "skin", theme::skinNames()[theme::skin] } });
        timerCallback(); // the look, the artwork and every child follow at once, not at the next tick
    }
    else if (id >= gear::windowSizeBase)
    {
        // Id 1115 becomes a factor of 1.15; without a handler set the choice does nothing.
        if (onScale)
            onScale ((float) (id - gear::windowSizeBase) / 100.0f);
    }
    else if (id == gear::checkNow)
    {
        checkForUpdates (true);
    }
    else if (id == gear::automaticChecks)
    {
        // Read again here, so the switch flips what is stored now, not what the menu showed when
        // it opened.
        const bool wasOff = mlx::getSetting ("autoUpdateCheck", "1") == "0";
        mlx::saveSettings ({ { "autoUpdateCheck", wasOff ? "1" : "0" } });
    }
    else if (id == gear::presetsFolder)
    {
        // An empty result means there is nothing to report, and no notice is shown.
        if (const auto problems = mlx::showPresetsFolder (revealFolder); ! problems.isEmpty())
            workNotice = showWorkNotice (presetsFolderNotShownMessage (problems), this);
    }
    else if (id == gear::makerSite)
    {
        openLink (mlx::updates::makerHomePage());
    }
}
