// The settings and favourites files holding any bytes: reading never crashes, and
// saving over them leaves files that read back.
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

    mlx::saveSettings ({ { "skin", "fuzz" } });
    fuzzsupport::require (mlx::getSetting ("skin", {}) == "fuzz", "a saved setting reads back");
    mlx::setFavorite ("factory:Fuzz", true);
    fuzzsupport::require (mlx::isFavorite ("factory:Fuzz"), "a saved favourite reads back");
    return 0;
}
