// The settings and favourites files holding any bytes: reading never crashes, and
// saving over them leaves files that read back (a save that would make a file too large
// to read is refused, which no input below 64 KiB comes near even with every character
// escaped).
#include "FuzzSupport.h"

#include "presets/Settings.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::startOnce();
    const auto settings = fuzzsupport::sandbox().getChildFile ("Settings.xml");
    const auto favourites = fuzzsupport::sandbox().getChildFile ("Favorites.xml");
    settings.replaceWithData (data, size);
    favourites.replaceWithData (data, size);

    for (const char* key : { "skin", "uiScale", "autoUpdateCheck", "lastUpdateCheck", "latestVersion",
                             "latestPage", "latestMac", "latestWindows", "skippedVersion" })
        mlx::getSetting (key, "default");
    const auto keys = mlx::getFavorites();
    for (const auto& key : keys)
        fuzzsupport::require (key.trim().isNotEmpty(), "favourite keys are not blank");

    const bool fits = size < 65536;
    mlx::saveSettings ({ { "skin", "fuzz" } });
    fuzzsupport::require (! fits || mlx::getSetting ("skin", {}) == "fuzz", "a saved setting reads back");
    mlx::setFavorite ("factory:Fuzz", true);
    fuzzsupport::require (! fits || mlx::isFavorite ("factory:Fuzz"), "a saved favourite reads back");
    return 0;
}
