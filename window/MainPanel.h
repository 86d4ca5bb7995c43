#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/JuceCompat.h"
#include "look/ChordDisplay.h"
#include "look/ChordGrid.h"
#include "look/Look.h"
#include "look/Meter.h"
#include "presets/Reveal.h"
#include "presets/WebBrowser.h"
#include "updates/Release.h"
#include "updates/SharedChecker.h"
#include "window/DeviceCopy.h"
#include "window/PresetBrowser.h"
#include "window/SequencerView.h"
#include "window/UpdateBanner.h"

#include <functional>
#include <map>

class MarlockProcessor;

// The one component of the editor: every control at its place on the fixed
// 1400 x 900 canvas, over artwork painted once into a cached image.
class MainPanel : public juce::Component,
                  private juce::Timer
{
public:
    explicit MainPanel (MarlockProcessor&);
    ~MainPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The parameter's control on this panel, or nullptr when it has none here.
    juce::Component* controlFor (int index) const;

    // The artwork cache as it stands: null until the next paint after a change.
    const juce::Image& cachedArtwork() const noexcept { return artwork; }

    // Set by the editor: asks for a new window scale.
    std::function<void (float)> onScale;

    // Rewrites the preset bar from the processor's current preset.
    void refreshPresetBar();
    // Loads the neighbouring preset of the whole list, wrapping around at its ends.
    void stepPreset (int delta);

    using UpdateBanner = ::UpdateBanner;

    // Announces a newer release on the banner over the preset bar.
    void showUpdate (const mlx::updates::Release&);

    // Asks the update service; a manual check always tells the user its outcome.
    void checkForUpdates (bool manual);

private:
    friend struct MainPanelProbe; // tests tick the timer and reach the browser, the look and the banner

    // 8 Hz: the preset bar, the skin and the artwork follow changes made elsewhere.
    void timerCallback() override;
    void connectPresetBar();

    void segmented (int index, juce::Colour colour, bool vertical);
    void stepper (int index, juce::Colour colour, const juce::String& label);
    void knob (int index, juce::Colour colour, const juce::String& label);
    void addControl (int index, juce::Component* control);

    void paintArtwork (juce::Graphics&);
    int artworkKeyNow() const;
    // The cache's key for a rounded chord and source value.
    static int artworkKeyOf (int chord, int source);
    // Where the artwork of key `toKey` differs from that of `fromKey`; all of it when either is unknown.
    juce::RectangleList<int> artworkChange (int fromKey, int toKey) const;

    void showGearMenu();
    void gearMenuChosen (int id);

    void announceOnOpening();
    void startAutomaticUpdateCheck();
    void updateAnswered (bool manual, bool ok, const mlx::updates::Release&);
    void download();
    void skipRelease();
    void tell (const juce::String& message);
    void openLink (const juce::String& link);

    MarlockProcessor& processor;
    theme::Look look;
    juce::OwnedArray<juce::Component> controls;
    std::map<int, juce::Component*> controlByIndex;
    ChordGrid chordGrid;
    ChordDisplay chordDisplay;
    SequencerView sequencer;
    Meter meter;

    juce::TextButton prevButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton nameButton;
    juce::TextButton starButton;
    juce::TextButton browseButton { "BROWSE" };
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton gearButton;
    PresetBrowser browser { processor };

    juce::String lastPresetName; // as last written to the bar, without " *"
    juce::String lastPresetKey;  // the key whose star the bar shows
    bool lastChanged = false;
    int lastChord = -1;
    int lastSource = -1;

    UpdateBanner banner;
    mlx::updates::Release pendingRelease;
    juce::SharedResourcePointer<mlx::updates::SharedChecker> checker;
    compat::ScopedMessageBox notice;     // closes with the panel
    compat::ScopedMessageBox workNotice; // files not kept, a presets folder not shown; closes with the panel

    // The desktop's web browser and file manager; tests put probes in their place.
    std::function<void (const juce::URL&)> launchBrowser = [] (const juce::URL& url) { mlx::openInWebBrowser (url); };
    std::function<bool (const juce::File&)> revealFolder = [] (const juce::File& folder) { return mlx::revealInFileManager (folder); };

    juce::Image artwork;       // null: to be drawn at the next paint
    float artworkScale = 0.0f; // pixels per canvas unit the cache was drawn at
    int artworkKey = -1;       // chord family x 16 + source of the cache
    DeviceCopy artworkShown;   // the cache on the pixels of the context that shows it
    int seenSkinVersion = -1;  // the skin change counter applied last

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPanel)
};
