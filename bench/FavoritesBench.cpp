#include "engine/PluginProcessor.h"
#include "presets/DataFolder.h"
#include "presets/Settings.h"
#include "window/PresetBrowser.h"

#include <benchmark/benchmark.h>

// Favourites at scale: a star, an unstar and a lookup with 10,000 favourites, and the
// preset browser opening over them and over many user presets, up to its first picture.
namespace
{
constexpr int favouriteCount = 10000;
constexpr int userPresetCount = 2000;
constexpr double targetMs = 50.0;
constexpr double noVisibleStallMs = 100.0; // about where a click stops feeling immediate

juce::String keyOf (int i)
{
    return "user:Techno/Stab " + juce::String (i).paddedLeft ('0', 5) + ".mlxpreset";
}

// A data folder of its own holding 10,000 favourites (and, when asked, user presets).
struct FavouritesFolder
{
    explicit FavouritesFolder (int presets = 0)
    {
        folder.getFile().createDirectory();
        mlx::setDataFolderForTests (folder.getFile());

        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<FAVORITES>\r\n";
        for (int i = 0; i < favouriteCount; ++i)
            text << "  <PRESET key=\"" << keyOf (i) << "\"/>\r\n";
        text << "</FAVORITES>\r\n";
        folder.getFile().getChildFile ("Favorites.xml").replaceWithData (text.getData(), text.getDataSize());

        // Listing reads only names, so empty files serve.
        const auto techno = mlx::presetsFolder().getChildFile ("Techno");
        techno.createDirectory();
        for (int i = 0; i < presets; ++i)
            techno.getChildFile ("Stab " + juce::String (i).paddedLeft ('0', 5) + ".mlxpreset").create();
    }

    ~FavouritesFolder()
    {
        mlx::setDataFolderForTests ({});
        folder.getFile().deleteRecursively();
    }

    juce::TemporaryFile folder { "marlock-favourites" };
};

// Times setFavorite (key, timed); the change back between runs is not timed.
void timeChange (benchmark::State& state, const juce::String& key, bool timed)
{
    FavouritesFolder data;
    for (auto _ : state)
    {
        mlx::setFavorite (key, timed);
        state.PauseTiming();
        mlx::setFavorite (key, ! timed);
        state.ResumeTiming();
    }
    state.counters["target_ms"] = targetMs;
}

// A new favourite at the end of the list, and one from its middle taken out.
void BM_FavoriteStar (benchmark::State& state) { timeChange (state, keyOf (favouriteCount), true); }
void BM_FavoriteUnstar (benchmark::State& state) { timeChange (state, keyOf (favouriteCount / 2), false); }

void BM_FavoriteLookup (benchmark::State& state)
{
    FavouritesFolder data;
    const auto key = keyOf (favouriteCount - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize (mlx::isFavorite (key));
    state.counters["target_ms"] = targetMs;
}

juce::Button* showButton (juce::Component& browser, const juce::String& text)
{
    for (auto* child : browser.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// Opening the browser (the list and the favourites read again, the rows filtered) and
// its first picture, showing all presets or only the favourites.
void browserOpens (benchmark::State& state, const juce::String& mode)
{
    FavouritesFolder data (userPresetCount);
    MarlockProcessor processor;
    PresetBrowser browser (processor);
    browser.setBounds (0, 0, 1280, 780);
    juce::Image image (juce::Image::ARGB, 1280, 780, true);
    if (auto* button = showButton (browser, mode); button != nullptr && button->onClick)
        button->onClick();

    for (auto _ : state)
    {
        browser.setVisible (true);
        {
            juce::Graphics g (image);
            browser.paintEntireComponent (g, true);
        }
        state.PauseTiming();
        browser.setVisible (false);
        state.ResumeTiming();
    }
    state.counters["target_ms"] = noVisibleStallMs;
}

void BM_BrowserOpensShowingAll (benchmark::State& state) { browserOpens (state, "ALL"); }
void BM_BrowserOpensShowingFavorites (benchmark::State& state) { browserOpens (state, "FAVORITES"); }
} // namespace

BENCHMARK (BM_FavoriteStar)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (BM_FavoriteUnstar)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (BM_FavoriteLookup)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (BM_BrowserOpensShowingAll)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK (BM_BrowserOpensShowingFavorites)->Unit (benchmark::kMillisecond)->MinTime (0.5);
