/*
 * Three lists drive everything here: `presets` holds what was last read, `shown` the rows that
 * pass the filters, and `starred` the favourite keys. The show buttons, category buttons and
 * search field change one criterion and call applyFilter, which rebuilds `shown` and puts the
 * selection on the processor's current preset. A selection made by the user travels the other way,
 * through selectedRowsChanged and loadRow into the processor. Selections made by the code itself
 * are kept from loading by `ignoreSelection`. Row numbers index `shown` and go stale at each
 * rebuild.
 */
#include "window/PresetBrowser.h"

#include "core/Chords.h"
#include "core/Params.h"
#include "engine/PluginProcessor.h"
#include "look/Draw.h"
#include "look/Look.h"
#include "look/Theme.h"
#include "presets/Settings.h"

namespace
{
// A button's position here is its `showMode`, and applyFilter tests those numbers directly, so
// reordering the names means changing the tests there and in the favourites code.
const juce::StringArray showNames { "ALL", "FAVORITES", "FACTORY", "MY PRESETS" };

// Indexes both the parameter specs and a preset's values, which must therefore keep the same
// order.
constexpr int sourceParam = 11;
constexpr int starColumnWidth = 33; // clicks up to this x toggle the favourite

juce::Path starShape (juce::Point<float> centre)
{
    juce::Path star;
    star.addStar (centre, 5, 3.4f, 7.8f); // first point straight up
    return star;
}

// A key code comparison ignores modifiers, so the shortcuts ask for this as well; Shift+Return,
// for one, is then not taken as Return.
bool withoutModifiers (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
}
} // namespace

PresetBrowser::PresetBrowser (MarlockProcessor& p)
    : processor (p)
{
    // Without this the browser could not hold the focus, and keyPressed would get no keys while
    // the search field is unfocused.
    setWantsKeyboardFocus (true);

    for (int i = 0; i < showNames.size(); ++i)
    {
        auto* button = showButtons.add (new juce::TextButton (showNames[i]));
        button->onClick = [this, i] {
            showMode = i;
            applyFilter();
        };
        addAndMakeVisible (button);
    }

    const auto& categories = mlx::presetCategories();
    // One button more than there are categories: button 0 lifts the filter, and button j stands
    // for category j - 1. An empty `category` means no filter.
    for (int j = 0; j <= categories.size(); ++j)
    {
        auto* button = categoryButtons.add (new juce::TextButton (j == 0 ? juce::String ("ALL CATEGORIES")
                                                                          : categories[j - 1].toUpperCase()));
        theme::setAccent (*button, theme::cyan);
        button->onClick = [this, j] {
            category = j == 0 ? juce::String() : mlx::presetCategories()[j - 1];
            applyFilter();
        };
        addAndMakeVisible (button);
    }

    search.setFont (theme::font (14.0f));
    search.setIndents (10, 7);
    search.setTextToShowWhenEmpty ("Search presets, chords, sources", theme::textDim);
    search.onTextChange = [this] { applyFilter(); };
    search.onEscapeKey = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (search);

    list.setRowHeight (28);
    list.setColour (juce::ListBox::backgroundColourId, theme::field);
    list.setOutlineThickness (0);
    // Every key reaches the browser, which steps past rows that cannot be loaded.
    list.setWantsKeyboardFocus (false);
    addAndMakeVisible (list);

   #if JUCE_MAC
    revealButton.setButtonText ("SHOW IN FINDER");
   #else
    revealButton.setButtonText ("SHOW IN FOLDER");
   #endif

    saveButton.onClick = [this] { saveCurrent(); };
    deleteButton.onClick = [this] { deleteSelected(); };
    revealButton.onClick = [this] { revealSelected(); };
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    closeButton.setToggleState (true, juce::dontSendNotification);
    for (auto* button : { &saveButton, &deleteButton, &revealButton, &closeButton })
        addAndMakeVisible (button);
}

PresetBrowser::~PresetBrowser() = default;

void PresetBrowser::refreshList()
{
    presets = mlx::listPresets();
    // The favourites must be read before filtering, because applyFilter decides by `starred`.
    readFavorites();
    applyFilter();
}

void PresetBrowser::readFavorites()
{
    favorites = mlx::getFavorites();
    starred = std::unordered_set<juce::String> (favorites.begin(), favorites.end());
}

void PresetBrowser::reloadFavorites()
{
    readFavorites();
    // Stars decide which rows are shown in FAVORITES mode only; in the other modes a repaint is
    // enough, and the rows and selection stay put.
    if (showMode == 1)
        applyFilter();
    list.repaint();
}

void PresetBrowser::applyFilter()
{
    const auto query = search.getText().trim();

    shown.clear();
    for (const auto& entry : presets)
    {
        const bool modeMatches = showMode == 1 ? isStarred (entry.key)
                               : showMode == 2 ? entry.isFactory
                               : showMode == 3 ? ! entry.isFactory
                                               : true;
        const bool categoryMatches = category.isEmpty() || category == entry.category;
        // User presets have an empty description, so a search finds them by name or category
        // alone, while factory presets also match on chord and source.
        const bool searchMatches = query.isEmpty() || entry.name.containsIgnoreCase (query)
                                   || entry.category.containsIgnoreCase (query)
                                   || describe (entry).containsIgnoreCase (query);
        if (modeMatches && categoryMatches && searchMatches)
            shown.push_back (entry);
    }

    for (int i = 0; i < showButtons.size(); ++i)
        showButtons[i]->setToggleState (i == showMode, juce::dontSendNotification);
    for (int j = 0; j < categoryButtons.size(); ++j)
        categoryButtons[j]->setToggleState (j == 0 ? category.isEmpty() : mlx::presetCategories()[j - 1] == category,
                                            juce::dontSendNotification);

    {
        // The list reports a selection it trims to the new rows; that loads nothing.
        const juce::ScopedValueSetter<bool> quiet (ignoreSelection, true);
        list.updateContent();
    }
    // Must follow updateContent: the list accepts only row numbers within the count it last took
    // from the model.
    selectCurrentPreset();
    // The preset count is painted by the browser and not by the list, so the browser itself has to
    // be repainted.
    repaint();
}

void PresetBrowser::selectCurrentPreset()
{
    // Without the guard, selecting the row would load the preset again and overwrite edits made to
    // the sound since. When the current preset is filtered out, no row stays selected.
    const juce::ScopedValueSetter<bool> quiet (ignoreSelection, true);
    list.deselectAllRows();
    for (size_t i = 0; i < shown.size(); ++i)
    {
        if (shown[i].key == processor.presetKey)
        {
            list.selectRow ((int) i);
            break;
        }
    }
    list.repaint();
}

juce::String PresetBrowser::describe (const mlx::PresetInfo& entry) const
{
    if (! entry.isFactory)
        return {};

    // Value 0 is the chord as a float; it is rounded, then clamped into the table. With 10 types,
    // 9.6 rounds to 10 and becomes 9. An out-of-range source is not clamped but leaves its half of
    // the text blank.
    const auto& types = mlx::chordTypes();
    const auto chord = juce::jlimit (0, (int) types.size() - 1, juce::roundToInt (entry.values[0]));
    const juce::String shortName (types[(size_t) chord].shortName);

    const auto& sources = mlx::specs()[sourceParam].choices;
    const auto source = juce::roundToInt (entry.values[sourceParam]);

    return (shortName.isEmpty() ? juce::String ("maj") : shortName)
           + juce::String::fromUTF8 ("  \xc2\xb7  ")
           + (juce::isPositiveAndBelow (source, sources.size()) ? sources[source] : juce::String());
}

juce::String PresetBrowser::countText() const
{
    return juce::String ((int) shown.size()) + " PRESETS";
}

int PresetBrowser::getNumRows()
{
    return (int) shown.size();
}

bool PresetBrowser::loadRow (int row)
{
    if (! juce::isPositiveAndBelow (row, (int) shown.size()))
        return false;

    // A copy: loading may lead to a refresh that replaces `shown`.
    const auto entry = shown[(size_t) row];
    const bool loaded = processor.loadPreset (entry);
    if (! loaded)
        selectCurrentPreset(); // the row stays unselected: it is not the current sound

    // Called after a failed load too, so a listener must not take it as proof that the sound
    // changed.
    if (onPresetLoaded)
        onPresetLoaded();
    list.repaint();
    return loaded;
}

// The list calls this from within selectRow, so a load has finished or failed by the time
// selectRow returns; moveSelection depends on that. A row of -1, sent when nothing is selected, is
// turned away by loadRow.
void PresetBrowser::selectedRowsChanged (int row)
{
    if (! ignoreSelection)
        loadRow (row);
}

// A failed load hands the selection back to the current preset, so comparing the selected row with
// the wanted one tells whether it loaded. With row 1 current and row 2 unloadable, a step down
// tries 2, finds 1 selected, then tries 3. The next try counts from the row that failed, since
// counting from the selection would repeat it forever. With nothing selected (-1), either
// direction starts at row 0.
void PresetBrowser::moveSelection (int delta)
{
    const int last = juce::jmax (1, getNumRows()) - 1;
    int row = juce::jlimit (0, last, list.getSelectedRow() + delta);
    while (getNumRows() > 0)
    {
        list.selectRow (row); // loads it, unless it is already selected
        if (list.getSelectedRow() == row)
            return;
        // It did not load: try the next row the same way, up to the end of the list.
        const int next = row + delta;
        if (next < 0 || next > last)
            return;
        row = next;
    }
}

void PresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (! juce::isPositiveAndBelow (row, (int) shown.size()) || event.x > starColumnWidth)
        return;

    // The key is copied because applyFilter below replaces `shown`. The star is read back from the
    // settings and not flipped here, so rows show what the settings hold.
    const auto key = shown[(size_t) row].key;
    mlx::setFavorite (key, ! isStarred (key));
    readFavorites();
    if (showMode == 1)
        applyFilter();
    list.repaint();
    if (onFavoritesChanged)
        onFavoritesChanged();
}

// The first click has already selected and so loaded the row, which leaves only closing to do.
void PresetBrowser::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && onClose)
        onClose();
}

void PresetBrowser::returnKeyPressed (int)
{
    if (onClose)
        onClose();
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey) && withoutModifiers (key))
    {
        if (onClose)
            onClose();
        return true;
    }

    if ((key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey)) && withoutModifiers (key))
    {
        moveSelection (key.isKeyCode (juce::KeyPress::upKey) ? -1 : 1);
        return true;
    }

    // The list leaves its keys to the browser, Return included.
    if (key.isKeyCode (juce::KeyPress::returnKey) && withoutModifiers (key))
    {
        returnKeyPressed (list.getSelectedRow());
        return true;
    }

    const auto character = key.getTextCharacter();
    // Keys without text report character 0, and control characters lie below 32; these are left
    // for other components to handle.
    if (character < 32)
        return false;

    // When the search field has the focus it sees keys first, so one arriving here is a key it
    // declined and must not be inserted.
    if (search.hasKeyboardFocus (true))
        return false;

    // Typing anywhere in the browser starts a search. The focus moves too late for this keystroke,
    // so its character is inserted by hand, which leads to the filter through onTextChange.
    search.grabKeyboardFocus();
    search.insertTextAtCaret (juce::String::charToString (character));
    return true;
}

void PresetBrowser::visibilityChanged()
{
    if (! isVisible())
        return;
    // Each opening rereads the presets and favourites. The focus then goes to the browser, not the
    // search field, so the arrow keys audition presets at once.
    refreshList();
    grabKeyboardFocus();
}

void PresetBrowser::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int n = showButtons.size();

    for (int i = 0; i < n; ++i)
        showButtons[i]->setBounds (18, 66 + 32 * i, 170, 27);
    // The categories start below the last show button: with 4 of those, at 216, under the heading
    // that paint draws at 198. Both positions grow by 32 per show button and must change together.
    for (int j = 0; j < categoryButtons.size(); ++j)
        categoryButtons[j]->setBounds (18, 88 + 32 * n + 32 * j, 170, 27);

    // Fixed strips are cut from the ends and the list takes the rest. At 900 by 600 the area spans
    // 206 to 882 across and 44 to 584 down, leaving the list 86 to 542. The lower limits of 0 keep
    // a tiny browser from yielding negative sizes.
    auto area = juce::Rectangle<int> (206, 44, juce::jmax (0, w - 224), juce::jmax (0, h - 60));
    search.setBounds (area.removeFromTop (juce::jmin (32, area.getHeight())).withTrimmedRight (200));
    area.removeFromTop (10);
    auto buttons = area.removeFromBottom (32);
    area.removeFromBottom (10);
    list.setBounds (area);

    // Each button takes at most what is left of the row, so the order of calls decides which one
    // shrinks. In a row 400 wide, save, delete and close get their full widths and reveal is left
    // with 66.
    const auto place = [&buttons] (juce::Button& b, int width, bool fromRight) {
        width = juce::jmin (width, buttons.getWidth());
        b.setBounds (fromRight ? buttons.removeFromRight (width) : buttons.removeFromLeft (width));
        fromRight ? buttons.removeFromRight (8) : buttons.removeFromLeft (8);
    };
    place (saveButton, 100, false);
    place (deleteButton, 100, false);
    // CLOSE keeps 18 px to the browser's right edge, which the working area already leaves.
    place (closeButton, 110, true);
    place (revealButton, 160, false);
}

void PresetBrowser::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto w = bounds.getWidth();

    g.setColour (theme::tinted (juce::Colour (0xff0b0c0e)).withAlpha ((juce::uint8) 0xf7));
    g.fillRoundedRectangle (bounds, 12.0f);
    theme::drawPlate (g, bounds, 9.0f, theme::cyan, true);

    theme::drawLed (g, { 26.0f, 16.5f }, 3.4f, theme::cyan, true);
    const auto titleLeft = juce::Justification::centredLeft;
    g.setColour (theme::shadow);
    theme::drawSpaced (g, "PRESETS", { 37.0f, 9.0f, w - 60.0f, 18.0f }, 11.5f, 2.4f, titleLeft);
    g.setColour (juce::Colour (0xf0e9ecf1));
    theme::drawSpaced (g, "PRESETS", { 37.0f, 8.0f, w - 60.0f, 18.0f }, 11.5f, 2.4f, titleLeft);

    g.setColour (theme::textDim);
    theme::drawSpaced (g, "SHOW", { 18.0f, 48.0f, 170.0f, 14.0f }, 9.5f, 1.5f, titleLeft);
    theme::drawSpaced (g, "CATEGORY", { 18.0f, 70.0f + 32.0f * (float) showButtons.size(), 170.0f, 14.0f }, 9.5f,
                       1.5f, titleLeft);

    g.setFont (theme::font (11.0f));
    g.drawText (countText(), juce::Rectangle<float> (w - 220.0f, 16.0f, 200.0f, 16.0f),
                juce::Justification::centredRight, false);

    const auto well = list.getBounds().toFloat().expanded (3.0f);
    theme::drawRecess (g, well.withSize (juce::jmax (0.0f, well.getWidth()), juce::jmax (0.0f, well.getHeight())), 6.0f);
}

void PresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list can ask for rows past the end of `shown`.
    if (! juce::isPositiveAndBelow (row, (int) shown.size()))
        return;

    const auto& entry = shown[(size_t) row];
    const auto w = (float) width;
    const auto h = (float) height;

    if (selected)
    {
        g.setColour (juce::Colour (0x293fd0c9));
        g.fillRect (0.0f, 0.0f, w, h);
        g.setColour (juce::Colour (0xcc3fd0c9));
        g.fillRect (0.0f, 0.0f, 3.0f, h);
    }
    else if (row % 2 == 1)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x06));
        g.fillRect (0.0f, 0.0f, w, h);
    }

    // The star reaches from x 12.2 to 27.8, inside the clickable `starColumnWidth` and clear of
    // the name at 40. Moving it means checking both.
    const auto star = starShape ({ 20.0f, h / 2.0f });
    if (isStarred (entry.key))
    {
        g.setColour (theme::yellow);
        g.fillPath (star);
    }
    else
    {
        g.setColour (theme::textFaint);
        g.strokePath (star, juce::PathStrokeType (1.0f));
    }

    g.setColour (selected ? juce::Colours::white : theme::text);
    g.setFont (theme::font (14.0f));
    // The name takes the spare width and is the one text shortened with an ellipsis; the other
    // columns are placed from the right edge. In a row 676 wide the name runs from 40 to 316, the
    // description from 326 to 486, the category from 491 to 591 and the badge from 594 to 650.
    g.drawText (entry.name, juce::Rectangle<float> (40.0f, 0.0f, w - 400.0f, h), juce::Justification::centredLeft, true);

    g.setFont (theme::font (11.0f));
    g.setColour (juce::Colour (0xd93fd0c9));
    g.drawText (describe (entry), juce::Rectangle<float> (w - 350.0f, 0.0f, 160.0f, h), juce::Justification::centredLeft,
                false);
    g.setColour (theme::textDim);
    g.drawText (entry.category.toUpperCase(), juce::Rectangle<float> (w - 185.0f, 0.0f, 100.0f, h),
                juce::Justification::centredLeft, false);
    g.drawText (entry.isFactory ? "FACTORY" : "MINE", juce::Rectangle<float> (w - 82.0f, 0.0f, 56.0f, h),
                juce::Justification::centredLeft, false);

    // The dot follows the processor's key and not the selection, so it stays right at the next
    // repaint even if the preset was changed elsewhere.
    if (entry.key == processor.presetKey)
    {
        g.setColour (theme::yellow);
        g.fillEllipse (w - 20.0f, h / 2.0f - 4.0f, 8.0f, 8.0f);
    }
}
