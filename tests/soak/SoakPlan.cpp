/*
 * Makes up random user actions for the soak, each a name and a list of text steps that perform()
 * in SoakInput.cpp carries out. next() draws a kind of action by weight and calls its maker, which
 * picks a target from the tables below and adds clicks, keys and pauses. Positions are in units of
 * a 1400 x 900 canvas, written down here by hand except for the sequencer's, which come from its
 * layout code; a panel element that moves must be moved here too. The makers work blind: none asks
 * whether the browser, menu or dialog it aims at is open.
 */
#include "soak/SoakPlan.h"

#include "window/SequencerLayout.h"

namespace soak
{
namespace
{
using Area = juce::Rectangle<float>;

// Where things are on the canvas.
const Area browseButton { 926, 15, 88, 32 }, saveButton { 1020, 15, 66, 32 }, gearButton { 1340, 14, 36, 34 };
const Area previousButton { 470, 15, 30, 32 }, nameButton { 504, 15, 340, 32 }, starButton { 848, 15, 30, 32 },
    nextButton { 882, 15, 30, 32 };
const Area chordGrid { 28, 100, 542, 156 };
const Area keyboardKeys { 612, 216, 370, 80 }; // the lower, white part of the chord display's keys
const Area sequencerView { 14, 398, 1372, 266 };

// The preset browser, an overlay at (60, 60) of 1280 x 780, and the parts of it.
constexpr float browserX = 60.0f, browserY = 60.0f;
// At 28 units a row, the height of 636 shows 22 whole rows, which is why browserRows() asks for
// rows from 0 to 21.
const Area browserList { browserX + 206, browserY + 86, 1056, 636 };
constexpr float browserRowHeight = 28.0f;
const Area browserSearch { browserX + 206, browserY + 44, 856, 32 };
const Area browserSideButtons { browserX + 18, browserY + 66, 170, 27 }; // the first; the others 32 lower each
const Area browserBottomButtons[] = { { browserX + 206, browserY + 732, 100, 32 }, { browserX + 314, browserY + 732, 100, 32 },
                                      { browserX + 422, browserY + 732, 160, 32 }, { browserX + 1152, browserY + 732, 110, 32 } };

// Knob centres, one per row of the panel's knobs.
const juce::Point<float> knobCentres[] = {
    { 220, 347 },  { 290, 347 },  { 650, 345 },  { 724, 345 },  { 1058, 175 }, { 1128, 175 }, { 1198, 175 },
    { 1268, 175 }, { 1338, 175 }, { 1058, 261 }, { 1268, 261 }, { 1338, 343 }, { 220, 739 },  { 292, 739 },
    { 364, 739 },  { 436, 739 },  { 528, 739 },  { 220, 835 },  { 292, 835 },  { 364, 835 },  { 436, 835 },
    { 824, 739 },  { 1034, 739 }, { 1104, 739 }, { 1174, 739 }, { 1244, 739 }, { 1314, 739 }, { 824, 835 },
    { 1034, 835 }, { 1104, 835 }, { 1174, 835 }, { 1244, 835 }, { 1314, 835 },
};

// Selectors, steppers and switches.
const Area selectors[] = {
    { 28, 280, 330, 26 },   { 372, 280, 198, 26 }, { 28, 320, 70, 44 },   { 106, 320, 70, 44 },  { 350, 336, 220, 28 },
    { 1024, 100, 348, 28 }, { 1098, 246, 132, 26 }, { 1304, 234, 68, 44 }, { 28, 718, 64, 66 },   { 100, 718, 76, 66 },
    { 28, 812, 148, 32 },   { 568, 714, 96, 44 },   { 860, 714, 66, 44 },  { 930, 714, 66, 44 },  { 856, 810, 76, 44 },
    { 930, 812, 66, 64 },
};

// Keys that do something somewhere: in the browser, a menu, a dialog, a text field.
const char* const usefulKeys[] = { "Down", "Down", "Up", "Return", "Escape", "Tab", "Page_Down", "Page_Up", "Home",
                                   "End", "Left", "Right", "BackSpace", "Delete", "space", "ctrl+a", "ctrl+z", "a", "F1" };

// Text typed into a name or a search field: ordinary words, and names a file system
// or a shell would take badly.
const char* const texts[] = { "Warm Stab", "dub", "Golden", "../../etc/passwd", "a/b\\c", "CON", ".hidden", "  spaces  ",
                              "\"quoted\" $(touch x) `x` *?", "Dïakritika ünd 音", "x", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ" };
} // namespace

// Reads "name: step; step" back into an action: "knob wheel: move 220.0 347.0; click 4" gives the
// name "knob wheel" and two steps. The first ": " ends the name, so typed text may contain that
// pair but an action's name may not. A line without it becomes a name with no steps.
Action Action::fromLine (const juce::String& line)
{
    Action a;
    a.name = line.upToFirstOccurrenceOf (": ", false, false);
    // Steps are parted by "; " exactly: typed text keeps its own spaces.
    auto rest = line.fromFirstOccurrenceOf (": ", false, false);
    while (rest.isNotEmpty())
    {
        const auto end = rest.indexOf ("; ");
        a.steps.add (end < 0 ? rest : rest.substring (0, end));
        rest = end < 0 ? juce::String() : rest.substring (end + 2);
    }
    a.steps.removeEmptyStrings (false);
    return a;
}

// One decimal is kept, so a position is good to a tenth of a canvas unit: at (220, 347) gives
// "move 220.0 347.0". The pixel offsets that a `move` may carry are left out and count as 0.
juce::String Plan::at (float x, float y) const
{
    return "move " + juce::String (x, 1) + " " + juce::String (y, 1);
}

juce::String Plan::inside (Area area)
{
    return at (area.getX() + random.nextFloat() * area.getWidth(), area.getY() + random.nextFloat() * area.getHeight());
}

juce::String Plan::someText()
{
    // One time in three the text is made of random printable ASCII. A semicolon becomes a comma,
    // because "; " would part the step in two when fromLine() reads it back: "-a;b" ends up as
    // "x-a,b".
    if (random.nextInt (3) == 0)
    {
        juce::String s;
        for (int i = between (1, 12); --i >= 0;)
            s << juce::String::charToString ((juce::juce_wchar) between (32, 126)).replace (";", ",");
        return s.startsWithChar ('-') ? "x" + s : s; // not an option of xdotool's
    }
    // The table holds UTF-8, which a String made from a plain char pointer would not decode. Its
    // entries are used as they stand, so a new one must not contain "; " or begin with a dash.
    return juce::String (juce::CharPointer_UTF8 (texts[random.nextInt ((int) std::size (texts))]));
}

juce::String Plan::someKey()
{
    // "Down" is in the table twice and so comes up twice as often as any other key, 2 times in 19.
    return usefulKeys[random.nextInt ((int) std::size (usefulKeys))];
}

Action Plan::next()
{
    struct Kind
    {
        Action (Plan::*make)();
        int weight;
    };
    // The weights add up to 100, so each reads as a percentage; the total is summed below, so they
    // need not stay that way when a kind is added.
    static const Kind kinds[] = {
        { &Plan::openBrowser, 9 },      { &Plan::browserRows, 10 },   { &Plan::browserKeys, 5 },
        { &Plan::browserButtons, 6 },   { &Plan::openSaveDialog, 8 }, { &Plan::saveDialog, 6 },
        { &Plan::gearMenu, 9 },         { &Plan::sequencerLanes, 12 }, { &Plan::sequencerButtons, 6 },
        { &Plan::knob, 6 },             { &Plan::selector, 5 },        { &Plan::chordOrKeyboard, 5 },
        { &Plan::presetBar, 4 },        { &Plan::anywhere, 4 },        { &Plan::keys, 4 },
        { &Plan::resizeCorner, 1 },
    };
    int total = 0;
    for (const auto& k : kinds)
        total += k.weight;
    // Walks the table, taking off each weight until the pick falls within one: 20 less 9 is 11,
    // less 10 is 1, and 1 is below 5, so browserKeys() is called. The pick is below the total, so
    // the loop always returns and the last line is there for the compiler.
    auto pick = random.nextInt (total);
    for (const auto& k : kinds)
    {
        if (pick < k.weight)
            return (this->*k.make)();
        pick -= k.weight;
    }
    return anywhere();
}

Action Plan::openBrowser()
{
    return { "open browser", { inside (browseButton), "click 1", pause (200, 600) } };
}

Action Plan::browserRows()
{
    // A row, then the arrow keys through the list; now and then its star.
    const auto row = (float) between (0, 21);
    // The middle of the row, away from its neighbours: row 0 is clicked at y 160, row 21 at y 748.
    const auto y = browserList.getY() + (row + 0.5f) * browserRowHeight;
    const bool star = random.nextInt (5) == 0;
    Action a { star ? "browser star" : "browser row",
               { at (browserList.getX() + (star ? 16.0f : 60.0f + random.nextFloat() * 900.0f), y), "click 1", pause (50, 200) } };
    for (int i = between (0, 7); --i >= 0;)
        a.steps.addArray ({ "key " + juce::String (random.nextInt (4) == 0 ? "Up" : "Down"), pause (30, 150) });
    // There is no move before it, so the double click falls on the row clicked first, even when
    // the arrow keys have since taken the selection elsewhere.
    if (random.nextInt (6) == 0)
        a.steps.addArray ({ "dbl 1" }); // loads the preset
    return a;
}

Action Plan::browserKeys()
{
    Action a { "browser keys", {} };
    // Half of the time the keys follow a search just typed; otherwise they go to whatever has the
    // keyboard focus.
    if (random.nextBool())
        a.steps.addArray ({ inside (browserSearch), "click 1", "type " + someText(), pause (50, 200) });
    for (int i = between (1, 5); --i >= 0;)
        a.steps.addArray ({ "key " + someKey(), pause (30, 200) });
    return a;
}

Action Plan::browserButtons()
{
    if (random.nextBool())
    {
        // SAVE..., DELETE, SHOW IN FINDER or CLOSE; a question or a dialog may follow.
        const auto& button = browserBottomButtons[random.nextInt ((int) std::size (browserBottomButtons))];
        Action a { "browser button", { inside (button.reduced (4)), "click 1", pause (200, 500) } };
        if (random.nextInt (3) == 0)
            a.steps.addArray ({ "key " + juce::String (random.nextBool() ? "Return" : "Escape"), pause (100, 300) });
        return a;
    }
    // The filter buttons stand 32 apart, with an extra gap of 22 before the fifth: index 3 starts
    // at y 222 and index 4 at y 276. Shrinking the area by 4 keeps the click off the edges.
    const auto index = (float) between (0, 10);
    return { "browser filter", { inside (browserSideButtons.translated (0, 32.0f * index + (index >= 4 ? 22.0f : 0.0f)).reduced (4)),
                                 "click 1", pause (100, 300) } };
}

// (700, 450) is the middle of the browser overlay and of the canvas alike. The rest of each
// position is given as offsets, which perform() does not scale, so they hit the dialog's fields at
// any canvas scale as long as the dialog keeps its size in pixels. One time in five the dialog is
// left open for the actions that follow.
Action Plan::openSaveDialog()
{
    // The dialog is centred on the browser's place at the canvas centre, its name field
    // just above the middle and its category 41 pixels below that.
    const auto nameField = "move 700.0 450.0 " + juce::String (between (-120, 120)) + " -8";
    Action a { "open save dialog", { inside (saveButton.reduced (4)), "click 1", pause (300, 700) } };
    switch (random.nextInt (5))
    {
        case 0: a.steps.addArray ({ nameField, "click 1", "key ctrl+a", "type " + someText(), "key Return" }); break;
        case 1: a.steps.addArray ({ "key Escape" }); break;
        case 2: a.steps.addArray ({ nameField, "click 1", "type " + someText(), "key Tab", "key Down", "key Return" }); break;
        case 3: a.steps.addArray ({ "move 700.0 450.0 0 33", "click 1", pause (200, 400), "key Down", "key Down", "key Return", "key Return" }); break;
        default: break; // left open
    }
    a.steps.add (pause (100, 300));
    return a;
}

Action Plan::saveDialog()
{
    // Inside the dialog, which is centred on the browser's place at the canvas centre:
    // its fields above the middle, its buttons below.
    const auto dx = between (-190, 190), dy = between (-110, 110);
    // As in openSaveDialog(), the distances from the middle are screen pixels. One click in five
    // is made with the right button.
    Action a { "save dialog", { "move 700.0 450.0 " + juce::String (dx) + " " + juce::String (dy),
                                 random.nextInt (5) == 0 ? "click 3" : "click 1", pause (100, 300) } };
    if (random.nextBool())
        a.steps.addArray ({ "type " + someText(), pause (50, 150) });
    if (random.nextInt (3) == 0)
        a.steps.addArray ({ "key " + someKey(), pause (50, 150) });
    return a;
}

Action Plan::gearMenu()
{
    // Of five equal cases one closes the menu at once, one uses the keyboard, one the mouse, and
    // two leave it open.
    Action a { "gear menu", { inside (gearButton.reduced (4)), "click 1", pause (300, 600) } };
    switch (random.nextInt (5))
    {
        case 0: a.steps.add ("key Escape"); break;
        case 1:
        {
            // An item by the keyboard; into a submenu (the colours, the window sizes) and down it.
            for (int i = between (1, 8); --i >= 0;)
                a.steps.add ("key Down");
            if (random.nextBool())
            {
                a.steps.add ("key Right");
                for (int i = between (0, 10); --i >= 0;)
                    a.steps.add ("key Down");
            }
            a.steps.add (random.nextInt (4) == 0 ? "key Escape" : "key Return");
            break;
        }
        case 2:
        {
            // By the mouse, somewhere in the menu below the button.
            a.steps.addArray ({ "move 1340.0 48.0 " + juce::String (between (5, 200)) + " " + juce::String (between (5, 125)),
                                pause (200, 500), "click 1" });
            break;
        }
        default: break; // left open: the next action closes it
    }
    a.steps.add (pause (200, 500));
    return a;
}

Action Plan::sequencerLanes()
{
    const int lane = between (0, 7);
    const auto view = sequencerView.getTopLeft();
    const auto area = seq::stepAreaWidth (sequencerView.getWidth());
    // The layout code works from the sequencer's own top left corner, so what it returns is
    // shifted by (14, 398) to lie on the canvas; `point` does the same for the handles and dice.
    const auto cell = seq::cell (lane, between (0, 15), area, 16).translated (view.x, view.y);
    const auto point = [&] (Area r) { return inside (r.translated (view.x, view.y)); };

    switch (random.nextInt (7))
    {
        // Each `down` gets its `up` within the same action, since the next one may be of any kind
        // and would otherwise start with the button held. The nudges are screen pixels from where
        // the pointer is, whatever the scale, and may leave the cell or the lane.
        case 0: return { "sequencer drag", { inside (cell), "down 1", "nudge " + juce::String (between (-300, 300)) + " " + juce::String (between (-40, 40)), pause (30, 120),
                                              "nudge " + juce::String (between (-100, 100)) + " " + juce::String (between (-20, 20)), "up 1" } };
        // X reports the wheel as buttons 4 (up) and 5 (down). The second notch is always up, so
        // the pair is either two notches up or one down and one back.
        case 1: return { "sequencer wheel", { inside (cell), "click " + juce::String (random.nextBool() ? 4 : 5), "click 4", pause (30, 100) } };
        case 2: return { "sequencer double-click", { inside (cell), "dbl 1" } };
        case 3: return { "sequencer right-click", { inside (cell), "click 3" } };
        case 4: return { "sequencer length", { point (seq::lengthHandle (lane)), "down 1", "nudge " + juce::String (between (-60, 60)) + " " + juce::String (between (-60, 60)), "up 1" } };
        case 5: return { "sequencer dice", { point (seq::dice (lane)), "click 1" } };
        default: return { "sequencer click", { inside (cell), "click 1" } };
    }
}

Action Plan::sequencerButtons()
{
    const auto row = seq::controlRow ((int) sequencerView.getWidth(), (int) sequencerView.getHeight());
    const juce::Rectangle<int> buttons[] = { row.seqOn, row.rate, row.swing, row.run, row.root,
                                             row.generate, row.diceAll, row.polyLengths, row.doubleLoop, row.clear };
    // The control row is laid out from the sequencer's corner too and is shifted in the same way.
    // One time in six the button gets a wheel notch upwards instead of a click.
    const auto& b = buttons[random.nextInt ((int) std::size (buttons))];
    return { "sequencer button", { inside (b.toFloat().translated (sequencerView.getX(), sequencerView.getY()).reduced (3)),
                                   random.nextInt (6) == 0 ? "click 4" : "click 1", pause (50, 200) } };
}

Action Plan::knob()
{
    const auto c = knobCentres[random.nextInt ((int) std::size (knobCentres))];
    switch (random.nextInt (3))
    {
        case 0: return { "knob wheel", { at (c.x, c.y), "click " + juce::String (random.nextBool() ? 4 : 5) } };
        case 1: return { "knob double-click", { at (c.x, c.y), "dbl 1" } };
        // The drag is vertical only, in screen pixels, so the same nudge covers more canvas units
        // in a small window than in a large one.
        default: return { "knob drag", { at (c.x, c.y), "down 1", "nudge 0 " + juce::String (between (-120, 120)), pause (20, 80), "up 1" } };
    }
}

Action Plan::selector()
{
    // One time in five a wheel notch downwards takes the place of the click.
    return { "selector", { inside (selectors[random.nextInt ((int) std::size (selectors))]),
                           random.nextInt (5) == 0 ? "click 5" : "click 1", pause (30, 150) } };
}

Action Plan::chordOrKeyboard()
{
    if (random.nextBool())
        return { "chord", { inside (chordGrid), "click 1", pause (50, 200) } };
    // The pause lies between press and release, so the note is held for that long before it ends.
    return { "keyboard note", { inside (keyboardKeys), "down 1", pause (100, 900), "up 1" } };
}

Action Plan::presetBar()
{
    const Area buttons[] = { previousButton, nextButton, starButton, nameButton };
    return { "preset bar", { inside (buttons[random.nextInt ((int) std::size (buttons))].reduced (3)), "click 1", pause (100, 400) } };
}

Action Plan::anywhere()
{
    // "click 1" is listed twice, which makes a plain left click one in three and each of the
    // others one in six.
    const char* const clicks[] = { "click 1", "click 1", "click 3", "dbl 1", "click 4", "click 5" };
    return { "anywhere", { inside ({ 0, 0, 1400, 900 }), clicks[random.nextInt ((int) std::size (clicks))], pause (30, 200) } };
}

Action Plan::keys()
{
    // Nothing is clicked first, so the keys reach whatever the previous actions left with the
    // focus: the panel, a menu, a dialog or a text field.
    Action a { "keys", {} };
    for (int i = between (1, 4); --i >= 0;)
        a.steps.addArray ({ "key " + someKey(), pause (30, 150) });
    return a;
}

Action Plan::resizeCorner()
{
    // The press falls 6 units inside the canvas's bottom right corner, and the nudge that follows
    // is in screen pixels and not checked against the screen. The window may have another size
    // afterwards, so the origin and scale in a Placement must be taken anew before the next
    // action, or its positions will miss.
    return { "resize corner", { at (1394.0f, 894.0f), "down 1", "nudge " + juce::String (between (-400, 300)) + " " + juce::String (between (-300, 250)),
                                pause (100, 300), "up 1", pause (300, 800) } };
}
} // namespace soak
