// The preset bar ("<", name, star, ">", BROWSE, SAVE) and the panel's 8 Hz refresh.
#include "window/MainPanel.h"

#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "look/Theme.h"
#include "presets/DataFolder.h"
#include "presets/PresetList.h"
#include "presets/Settings.h"
#include "presets/StaleTemporaries.h"
#include "window/WorkNotices.h"

namespace
{
const juce::String changedMark (" *");
const juce::String filledStar = juce::String::fromUTF8 ("\xe2\x98\x85");
const juce::String hollowStar = juce::String::fromUTF8 ("\xe2\x98\x86");
constexpr int sweepDelayMs = 1000;

void repaintAll (juce::Component& component)
{
    component.repaint();
    for (auto* child : component.getChildren())
        repaintAll (*child);
}
} // namespace

void MainPanel::connectPresetBar()
{
    prevButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };
    nameButton.onClick = [this] {
        browser.setVisible (true); // reads the list again and takes the keyboard focus
        browser.toFront (true);
    };
    browseButton.onClick = nameButton.onClick;
    saveButton.onClick = [this] { browser.saveCurrent(); };
    starButton.onClick = [this] {
        const auto key = processor.presetKey;
        if (key.isNotEmpty())
            mlx::setFavorite (key, ! mlx::isFavorite (key));
        refreshPresetBar();
        if (browser.isVisible())
            browser.reloadFavorites(); // its stars agree with the bar's
    };

    browser.onClose = [this] {
        browser.setVisible (false);
        refreshPresetBar();
    };
    browser.onPresetLoaded = [this] { refreshPresetBar(); };
    browser.onFavoritesChanged = [this] { refreshPresetBar(); };

    // Saves cut short (a crash, a kill) leave hidden temporary files in the data folder;
    // they are swept once the window has had time for its first picture.
    juce::Timer::callAfterDelay (sweepDelayMs, [] { mlx::removeStaleTemporaryFiles (mlx::dataFolder()); });
}

void MainPanel::refreshPresetBar()
{
    const auto name = processor.presetName;
    const bool changed = processor.soundChangedSincePreset();
    const auto key = processor.presetKey;
    const bool favourite = key.isNotEmpty() && mlx::isFavorite (key);

    const auto nameText = changed ? name + changedMark : name;
    if (nameButton.getButtonText() != nameText)
        nameButton.setButtonText (nameText);

    const auto starText = favourite ? filledStar : hollowStar;
    if (starButton.getButtonText() != starText)
        starButton.setButtonText (starText);
    theme::setAccent (starButton, theme::yellow);
    starButton.setToggleState (favourite, juce::dontSendNotification);

    lastPresetName = name;
    lastPresetKey = key;
    lastChanged = changed;
}

void MainPanel::stepPreset (int delta)
{
    const auto list = mlx::listPresets();
    const int n = (int) list.size();
    if (n == 0)
        return;

    int position = -1;
    for (int i = 0; i < n; ++i)
        if (list[(size_t) i].key == processor.presetKey)
            position = i;

    // A current preset missing from the list starts from an end of it.
    int target = position >= 0 ? (position + delta % n + n) % n : (delta > 0 ? 0 : n - 1);

    // An entry whose file cannot be read is passed over, at most once round the list,
    // so a broken file never holds the buttons on itself.
    const int step = delta > 0 ? 1 : -1;
    for (int tries = 0; tries < n; ++tries)
    {
        if (processor.loadPreset (list[(size_t) target]))
            break;
        target = (target + step + n) % n;
    }

    refreshPresetBar();
    if (browser.isVisible())
        browser.refreshList(); // it highlights the preset now current
}

void MainPanel::timerCallback()
{
    // The key too: a factory and a user preset may share a name, and a restored state
    // may bring back the same name under another key.
    if (processor.presetName != lastPresetName || processor.presetKey != lastPresetKey
        || processor.soundChangedSincePreset() != lastChanged)
        refreshPresetBar();

    if (theme::version != seenSkinVersion)
    {
        seenSkinVersion = theme::version;
        look.applySkin();
        artwork = {};
        repaintAll (*this);
    }

    const int chord = juce::roundToInt (processor.rawParams[mlx::pChord]->load());
    const int source = juce::roundToInt (processor.rawParams[mlx::pSource]->load());
    if (chord != lastChord || source != lastSource)
    {
        // The artwork follows the chord's family and the source at the next paint; the
        // controls and displays repaint themselves. What changed is judged against what
        // this timer saw last, not against the cache: a click repaints its control at once,
        // and that paint brings the cache up to date without showing its changed parts.
        // The first look repaints all of it.
        const auto seen = lastChord < 0 ? -1 : artworkKeyOf (lastChord, lastSource);
        lastChord = chord;
        lastSource = source;
        for (const auto& area : artworkChange (seen, artworkKeyOf (chord, source)))
            repaint (area);
    }

    // Once per start, on a window the user can see: files that are not being kept.
    if (isShowing())
        if (const auto message = unkeptWorkNotice(); message.isNotEmpty())
            workNotice = showWorkNotice (message, this);
}
