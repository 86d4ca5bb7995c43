/*
 * Drives a PresetBrowser with clicks, key presses and search text, and checks the rows shown, the
 * selection, the preset loaded into the processor and the stored favourites. Clicks go to the real
 * child components, while keys are handed straight to keyPressed. PresetBrowserProbe gives access
 * to the browser's inner parts, and three counters record its callbacks. Files and favourites
 * written by a test reach the browser only when it reads them again, through refreshList,
 * reloadFavorites or being shown.
 */
#include "core/Chords.h"
#include "engine/PluginProcessor.h"
#include "look/Look.h"
#include "presets/Settings.h"
#include "presets/UserPreset.h"
#include "support/DataFolderFixture.h"
#include "support/MessagePump.h"
#include "support/Paint.h"
#include "support/PresetBrowserProbe.h"
#include "support/SyntheticMouse.h"
#include "window/PresetBrowser.h"

#include <gtest/gtest.h>

using Probe = PresetBrowserProbe;

namespace
{
// The order is that of the show buttons: a mode is also the index passed to showButton.
enum ShowMode { all, favourites, factory, mine };

// Two UTF-8 bytes for one character, so it must go through fromUTF8; a plain juce::String literal
// is read as ASCII.
const juce::String middleDot = juce::String::fromUTF8 ("\xc2\xb7");

struct PresetBrowserTest : DataFolderTest
{
    MarlockProcessor proc;
    theme::Look look;
    // Declared after proc and look, so it is destroyed before the processor it was given and the
    // look it draws with.
    PresetBrowser browser { proc };
    int loads = 0, closes = 0, favouriteChanges = 0;

    void SetUp() override
    {
        DataFolderTest::SetUp();
        browser.setLookAndFeel (&look);
        browser.setBounds (0, 0, 1280, 780);
        browser.onPresetLoaded = [this] { ++loads; };
        browser.onClose = [this] { ++closes; };
        browser.onFavoritesChanged = [this] { ++favouriteChanges; };
    }

    void TearDown() override
    {
        browser.setLookAndFeel (nullptr);
        DataFolderTest::TearDown();
    }

    static juce::File userPreset (const juce::String& name, const juce::String& category)
    {
        return mlx::writeUserPreset (name, category, mlx::defaultValues(), mlx::defaultPattern());
    }

    // Has the right extension and folder, so it is listed like any other preset; only loading it
    // fails.
    static juce::File brokenPreset (const juce::String& name, const juce::String& category)
    {
        return writeText (mlx::presetsFolder().getChildFile (category).getChildFile (name + ".mlxpreset"), "not a preset");
    }

    static const mlx::PresetInfo& factoryEntry (const juce::String& name)
    {
        for (const auto& entry : mlx::factoryPresets())
            if (entry.name == name)
                return entry;
        // The result is a reference, so a missing name leaves nothing to return; the exception
        // fails the test.
        throw std::runtime_error ("no such factory preset");
    }

    void clickButton (juce::Button& button)
    {
        testing_support::click (button, button.getLocalBounds().getCentre().toFloat());
    }

    // A real click on a row: the list selects it, then reports the click.
    void clickRow (int row, float x)
    {
        auto& list = Probe::list (browser);
        // A ListBox has components only for rows in view, so the row must be scrolled in before it
        // can be found.
        list.scrollToEnsureRowIsOnscreen (row);
        juce::Component* rowComponent = nullptr;
        // Row components are reused while scrolling, so their order says nothing; the list itself
        // is asked which row each one shows.
        for (auto* child : list.getViewport()->getViewedComponent()->getChildren())
            if (list.getRowNumberOfComponent (child) == row)
                rowComponent = child;
        // Leaves only this helper when it fails; the calling test is marked failed but goes on.
        ASSERT_NE (rowComponent, nullptr);
        // 14 is the middle of a 28 pixel row. The x chooses between the star column and the rest
        // of the row.
        testing_support::click (*rowComponent, { x, 14.0f });
    }

    bool press (int keyCode, juce::juce_wchar character = 0, int modifiers = 0)
    {
        return browser.keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), character));
    }

    // The search box reports text changes through the message queue.
    static void settle()
    {
        // Stops when the queue is empty. The limit of 1000 keeps messages that post new ones from
        // hanging the test.
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    void searchFor (const juce::String& text)
    {
        Probe::search (browser).setText (text);
        settle();
    }

    void setShowMode (int mode) { clickButton (Probe::showButton (browser, mode)); }

    std::vector<bool> litShowButtons()
    {
        std::vector<bool> lit;
        for (int i = 0; i < 4; ++i)
            lit.push_back (Probe::showButton (browser, i).getToggleState());
        return lit;
    }
};
} // namespace

TEST_F (PresetBrowserTest, FactoryBankCountAndDescriptions)
{
    browser.refreshList();
    EXPECT_EQ (Probe::list (browser).getModel()->getNumRows(), 122);
    EXPECT_EQ (Probe::countText (browser), "122 PRESETS");

    EXPECT_EQ (browser.describe (factoryEntry ("Golden Ripple")), "m(add9)  " + middleDot + "  KEYS");

    // The chord with no short name reads "maj"; a source out of range reads as nothing.
    const auto& types = mlx::chordTypes();
    const auto plain = std::find_if (types.begin(), types.end(), [] (const auto& t) { return juce::String (t.shortName).isEmpty(); });
    ASSERT_NE (plain, types.end());
    auto entry = factoryEntry ("Golden Ripple");
    entry.values[0] = (float) (plain - types.begin());
    entry.values[11] = 99.0f;
    EXPECT_EQ (browser.describe (entry), "maj  " + middleDot + "  ");
    entry.values[0] = 500.0f; // clamped to the last chord
    EXPECT_TRUE (browser.describe (entry).startsWith (types.back().shortName));

    // Same values, but a user preset gets no description, which is also why search cannot find it
    // by chord or source.
    entry.isFactory = false;
    EXPECT_EQ (browser.describe (entry), "");
}

TEST_F (PresetBrowserTest, ShowModesCategoriesAndSearchFilterTheRows)
{
    // Filed under Minimal, so that a hit for "dub" can only come from its name.
    userPreset ("Dub Siren", "Minimal");
    userPreset ("Warm Stab", "Techno");
    // One favourite of each kind, so FAVORITES has to mix factory and user presets.
    mlx::setFavorite ("factory:Golden Ripple", true);
    mlx::setFavorite ("user:Techno/Warm Stab.mlxpreset", true);
    browser.refreshList();

    struct Case
    {
        int mode;
        int categoryButton; // 0 = ALL CATEGORIES
        const char* query;
        // Negative means the number is not fixed here; the other checks still run.
        int rows;
    };
    // 122 factory presets plus the 2 written above make 124. Category button 4 shows 16, of which
    // 1 is a user preset. The dot finds 122 because only factory presets have a description
    // containing it.
    const Case cases[] = {
        { all, 0, "", 124 },       { factory, 0, "", 122 },    { mine, 0, "", 2 },
        { favourites, 0, "", 2 },  { all, 4, "", 16 },          { mine, 4, "", 1 },
        { all, 0, "keys", -1 },    { all, 0, "dub", -1 },      { all, 0, "\xc2\xb7", 122 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.categoryButton) + " " + c.query);
        // The filters stay set from one case to the next, so each case sets all three.
        searchFor (juce::String::fromUTF8 (c.query));
        setShowMode (c.mode);
        clickButton (Probe::categoryButton (browser, c.categoryButton));

        const auto& shown = Probe::shown (browser);
        if (c.rows >= 0)
        {
            EXPECT_EQ ((int) shown.size(), c.rows);
        }
        EXPECT_EQ (Probe::countText (browser), juce::String ((int) shown.size()) + " PRESETS");

        std::vector<bool> expectedLit (4, false);
        expectedLit[(size_t) c.mode] = true;
        EXPECT_EQ (litShowButtons(), expectedLit);
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ (Probe::categoryButton (browser, j).getToggleState(), j == c.categoryButton) << j;

        // Each check reads as an implication: in mine mode, for example, no row may be a factory
        // preset. Button numbers are one ahead of presetCategories, as button 0 is ALL CATEGORIES.
        for (const auto& entry : shown)
        {
            EXPECT_TRUE (c.mode != factory || entry.isFactory);
            EXPECT_TRUE (c.mode != mine || ! entry.isFactory);
            EXPECT_TRUE (c.mode != favourites || mlx::isFavorite (entry.key));
            EXPECT_TRUE (c.categoryButton == 0 || entry.category == mlx::presetCategories()[c.categoryButton - 1]);
        }
    }

    // "keys" finds factory presets by their source, and user presets only by name or category.
    searchFor ("keys");
    setShowMode (all);
    clickButton (Probe::categoryButton (browser, 0));
    EXPECT_TRUE (Probe::shownNames (browser).contains ("Golden Ripple"));
    for (const auto& entry : Probe::shown (browser))
        EXPECT_TRUE (entry.isFactory) << entry.name;

    // "dub" finds names, categories and chords: "Golden Pebble" (Minimal) plays "dub m7".
    searchFor ("dub");
    const auto names = Probe::shownNames (browser);
    EXPECT_TRUE (names.contains ("Dub Siren"));
    EXPECT_TRUE (names.contains ("Golden Pebble"));
    EXPECT_FALSE (names.contains ("Warm Stab"));
    EXPECT_TRUE (names.contains (factoryEntry ("Golden Ripple").name)); // category Dub Techno

    // The category button already lit keeps its filter; ALL CATEGORIES clears it.
    searchFor ({});
    clickButton (Probe::categoryButton (browser, 4));
    clickButton (Probe::categoryButton (browser, 4));
    EXPECT_EQ (Probe::shown (browser).size(), 16u);
    clickButton (Probe::categoryButton (browser, 0));
    EXPECT_EQ (Probe::shown (browser).size(), 124u);

    // Un-starring in FAVORITES drops the row at once; elsewhere only the star changes.
    setShowMode (favourites);
    ASSERT_EQ (Probe::shown (browser).size(), 2u);
    clickRow (Probe::rowOf (browser, "Warm Stab"), 20.0f);
    EXPECT_EQ (Probe::shownNames (browser), juce::StringArray ("Golden Ripple"));
    setShowMode (all);
    clickRow (Probe::rowOf (browser, "Golden Ripple"), 20.0f);
    EXPECT_EQ (Probe::shown (browser).size(), 124u);
    // Both stars set at the start are gone by now, one removed in each mode.
    EXPECT_TRUE (mlx::getFavorites().isEmpty());
}

TEST_F (PresetBrowserTest, SelectionShowsAndLoadsTheCurrentPreset)
{
    browser.refreshList();
    EXPECT_EQ (Probe::selectedKey (browser), "factory:Golden Ripple");
    EXPECT_EQ (loads, 0); // highlighting the current preset does not load it again

    clickRow (3, 200.0f);
    const auto third = Probe::shown (browser)[3];
    EXPECT_EQ (proc.presetKey, third.key);
    EXPECT_EQ (proc.presetName, third.name);
    EXPECT_FALSE (proc.soundChangedSincePreset());
    EXPECT_EQ (loads, 1);

    // Rebuilds the rows and selects the current preset again; were that treated as a click, loads
    // would rise to 2.
    browser.applyFilter();
    EXPECT_EQ (Probe::selectedKey (browser), third.key);
    EXPECT_EQ (loads, 1);

    // Filtered out: nothing selected, nothing loaded.
    searchFor ("no preset is called this");
    EXPECT_EQ (Probe::list (browser).getSelectedRow(), -1);
    EXPECT_EQ (proc.presetKey, third.key);
    EXPECT_EQ (loads, 1);
}

TEST_F (PresetBrowserTest, ArrowKeysStepThroughRowsAndPastFilesThatDoNotLoad)
{
    // The names put the unreadable file in the middle row, between two that load.
    userPreset ("Alpha", "Other");
    brokenPreset ("Bravo", "Other");
    userPreset ("Charlie", "Other");
    browser.refreshList();
    setShowMode (mine);
    ASSERT_EQ (Probe::shownNames (browser), juce::StringArray ({ "Alpha", "Bravo", "Charlie" }));
    ASSERT_EQ (Probe::list (browser).getSelectedRow(), -1); // Golden Ripple is not shown

    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (proc.presetName, "Alpha");
    EXPECT_EQ (Probe::list (browser).getSelectedRow(), 0);

    const int loadsBefore = loads;
    EXPECT_TRUE (press (juce::KeyPress::upKey)); // row 0 stays, loads nothing
    EXPECT_EQ (Probe::list (browser).getSelectedRow(), 0);
    EXPECT_EQ (loads, loadsBefore);

    EXPECT_TRUE (press (juce::KeyPress::downKey)); // Bravo cannot be read: on to Charlie
    EXPECT_EQ (proc.presetName, "Charlie");
    EXPECT_EQ (Probe::list (browser).getSelectedRow(), 2);

    EXPECT_TRUE (press (juce::KeyPress::downKey)); // the last row stays
    EXPECT_EQ (Probe::list (browser).getSelectedRow(), 2);

    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (proc.presetName, "Alpha");
    EXPECT_EQ (Probe::list (browser).getSelectedRow(), 0);

    // A click on the broken row leaves the current preset selected, not the row.
    clickRow (1, 200.0f);
    EXPECT_EQ (proc.presetName, "Alpha");
    EXPECT_EQ (Probe::selectedKey (browser), "user:Other/Alpha.mlxpreset");

    // With modifiers the arrows are not the browser's.
    EXPECT_FALSE (press (juce::KeyPress::downKey, 0, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (proc.presetName, "Alpha");
}

TEST_F (PresetBrowserTest, KeysCloseSearchOrPassOn)
{
    browser.refreshList();

    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_EQ (closes, 2);
    EXPECT_FALSE (press (juce::KeyPress::escapeKey, 0, juce::ModifierKeys::shiftModifier));
    // Tab arrives with a character but does not start a search.
    EXPECT_FALSE (press (juce::KeyPress::tabKey, '\t'));
    EXPECT_EQ (closes, 2);

    // A letter starts the search.
    EXPECT_TRUE (press ('g', 'g'));
    settle();
    EXPECT_EQ (Probe::search (browser).getText(), "g");
    // One letter cannot match across the places where the three texts are joined, so this equals
    // testing each of them.
    for (const auto& entry : Probe::shown (browser))
        EXPECT_TRUE ((entry.name + entry.category + browser.describe (entry)).containsIgnoreCase ("g"));
}

TEST_F (PresetBrowserTest, TypingMovesTheFocusToTheSearchBox)
{
    if (! testing_support::haveDisplay())
        GTEST_SKIP() << "needs a display";

    // Shown inside a window already on screen, as in the panel.
    juce::Component window;
    window.setBounds (0, 0, 1280, 780);
    // Added hidden, so that setVisible below is a real change and triggers the reading of the
    // list.
    window.addChildComponent (browser);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    testing_support::pumpMessagesFor (300);
    // Written after the browser was built, and refreshList is not called here, so only showing the
    // browser can bring it in.
    mlx::writeUserPreset ("Saved Elsewhere", "Techno", mlx::defaultValues(), mlx::defaultPattern());

    browser.setVisible (true); // reads the list again and takes the focus
    // Focus may arrive only after some messages; the wait ends early on success, and the next
    // check reports a timeout.
    testing_support::pumpMessagesUntil ([this] { return browser.hasKeyboardFocus (false); }, 2000);
    EXPECT_TRUE (browser.hasKeyboardFocus (false));
    EXPECT_TRUE (Probe::shownNames (browser).contains ("Saved Elsewhere"));

    EXPECT_TRUE (press ('d', 'd'));
    EXPECT_TRUE (Probe::search (browser).hasKeyboardFocus (true));
    EXPECT_EQ (Probe::search (browser).getText(), "d");
    EXPECT_FALSE (press ('u', 'u')); // the search box has it now

    // window is a local and goes first, while browser belongs to the fixture.
    window.removeChildComponent (&browser);
}

TEST_F (PresetBrowserTest, StarColumnTogglesTheFavourite)
{
    browser.refreshList();
    const auto key = Probe::shown (browser)[5].key;

    clickRow (5, 20.0f);
    EXPECT_TRUE (mlx::isFavorite (key));
    EXPECT_EQ (proc.presetKey, key); // the click selected the row first
    EXPECT_EQ (favouriteChanges, 1);

    // The edge of the column: 33 still hits the star, 34 does not.
    clickRow (5, 34.0f); // beyond the star column
    EXPECT_TRUE (mlx::isFavorite (key));
    EXPECT_EQ (favouriteChanges, 1);

    clickRow (5, 33.0f);
    EXPECT_FALSE (mlx::isFavorite (key));
    EXPECT_EQ (favouriteChanges, 2);

    // A star set elsewhere shows after reloadFavorites.
    mlx::setFavorite (key, true);
    // The browser works from its own copy of the favourites, so the stored change is not seen yet.
    EXPECT_FALSE (Probe::favorites (browser).contains (key));
    browser.reloadFavorites();
    EXPECT_TRUE (Probe::favorites (browser).contains (key));
}

TEST_F (PresetBrowserTest, LayoutAtItsPlaceInThePanel)
{
    browser.refreshList();
    using R = juce::Rectangle<int>;
    // Both button groups step by 32, a height of 27 and a gap of 5: 66 + 3 x 32 = 162 and 216 + 7
    // x 32 = 440. The list and the close button both end at 1262, 18 short of the 1280 width: 206
    // + 1056 and 1152 + 110.
    EXPECT_EQ (Probe::showButton (browser, 0).getBounds(), R (18, 66, 170, 27));
    EXPECT_EQ (Probe::showButton (browser, 3).getBounds(), R (18, 162, 170, 27));
    EXPECT_EQ (Probe::categoryButton (browser, 0).getBounds(), R (18, 216, 170, 27));
    EXPECT_EQ (Probe::categoryButton (browser, 7).getBounds(), R (18, 440, 170, 27));
    EXPECT_EQ (Probe::search (browser).getBounds(), R (206, 44, 856, 32));
    EXPECT_EQ (Probe::list (browser).getBounds(), R (206, 86, 1056, 636));
    EXPECT_EQ (Probe::saveButton (browser).getBounds(), R (206, 732, 100, 32));
    EXPECT_EQ (Probe::deleteButton (browser).getBounds(), R (314, 732, 100, 32));
    EXPECT_EQ (Probe::revealButton (browser).getBounds(), R (422, 732, 160, 32));
    EXPECT_EQ (Probe::closeButton (browser).getBounds(), R (1152, 732, 110, 32));

    EXPECT_EQ (Probe::categoryButton (browser, 1).getButtonText(), "DUB TECHNO");
    EXPECT_EQ (theme::accentOf (Probe::categoryButton (browser, 1), {}), theme::cyan);
    EXPECT_TRUE (Probe::closeButton (browser).getToggleState());
   #if ! JUCE_MAC
    EXPECT_EQ (Probe::revealButton (browser).getButtonText(), "SHOW IN FOLDER");
   #endif
    // clickRow and the paint test compute with this height.
    EXPECT_EQ (Probe::list (browser).getRowHeight(), 28);

    // Narrow: nothing gets a negative size.
    browser.setSize (300, 100);
    for (auto* child : browser.getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);
}

TEST_F (PresetBrowserTest, PaintsRowsStarsAndTheCurrentPreset)
{
    userPreset ("Warm Stab", "Techno");
    mlx::setFavorite ("factory:Golden Ripple", true);
    browser.refreshList();
    // The pixel positions below count from the top of an unscrolled list, so the row must be among
    // the first.
    searchFor ("ripple");

    const auto image = testing_support::paint (1280, 780, [this] (juce::Graphics& g) { browser.paintEntireComponent (g, false); });
    ASSERT_TRUE (testing_support::savePicture (image, "preset-browser.png"));

    // Golden Ripple's row: selected (cyan bar), starred and marked current (yellow).
    const int row = Probe::rowOf (browser, "Golden Ripple");
    ASSERT_EQ (Probe::selectedKey (browser), "factory:Golden Ripple");
    const auto list = Probe::list (browser).getBounds();
    // Middle of the row in image coordinates, which match the browser's: the list starts at y 86,
    // so row 0 gives 86 + 14 = 100.
    const auto rowCentreY = list.getY() + 28 * row + 14;
    const auto bar = image.getPixelAt (list.getX() + 1, rowCentreY);
    EXPECT_GT (bar.getBlue(), 150);
    EXPECT_LT (bar.getRed(), 120);
    // Ranges rather than exact colours, since smoothed edges and blending can shift a pixel
    // slightly.
    const auto isYellow = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 170 && c.getBlue() < 90; };
    EXPECT_TRUE (isYellow (image.getPixelAt (list.getX() + 20, rowCentreY))) << "star";
    EXPECT_TRUE (isYellow (image.getPixelAt (list.getRight() - 16, rowCentreY))) << "current dot";
    // A row that is neither starred nor current: row 1 if Golden Ripple is at 0, otherwise row 0.
    const int other = row == 0 ? 1 : 0;
    EXPECT_FALSE (isYellow (image.getPixelAt (list.getX() + 20, list.getY() + 28 * other + 14))) << "no star";
    EXPECT_FALSE (isYellow (image.getPixelAt (list.getRight() - 16, list.getY() + 28 * other + 14))) << "no dot";
}
