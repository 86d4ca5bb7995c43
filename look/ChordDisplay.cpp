/*
 * Shows the chord last started as text in a display window, lights the sounding notes on a
 * five-octave keyboard and lets the mouse play it. A 30 Hz timer compares the processor's
 * published feedback with copies kept in the component, requests as small a repaint as the change
 * allows, then stores the new copies. Painting takes the lit keys and the keyboard range from
 * those copies, but reads the chord's root, notes and type from the processor afresh. Painting,
 * partial repaints and hit testing share one layout, so they agree on where a key is. A mouse
 * press holds one note until it is released.
 */
#include "look/ChordDisplay.h"

#include "core/JuceCompat.h"
#include "engine/PluginProcessor.h"
#include "look/Draw.h"
#include "look/Theme.h"

#include <bitset>

namespace
{
constexpr int keyboardChannel = 1;
constexpr float pressVelocity = 0.85f;
constexpr float blackDepth = 0.6f;  // of the key area's height
constexpr float blackWidth = 0.64f; // of a white key's pitch
const juce::Colour keyWhite { 0xffe9ebee };
const juce::Colour keyBlack { 0xff1b1d22 };

// Bits 1, 3, 6, 8 and 10 of 0x54a are set, the black semitones counted from C: note 61 gives 61 %
// 12 = 1, so it is black. A negative note could give a negative shift, so callers pass notes from
// 0 up.
bool isBlack (int note)
{
    return ((0x54a >> (note % 12)) & 1) != 0;
}

// As the end is left out, the count up to a note is that note's index among the white keys: from
// 36 to 40 it counts 36 and 38, so 40 is white key 2.
int whiteKeysBetween (int from, int to) // [from, to)
{
    int count = 0;
    for (int n = from; n < to; ++n)
        count += isBlack (n) ? 0 : 1;
    return count;
}

// Where things are, from the component's size alone; paint and the mouse share it.
struct Layout
{
    // Sizes are clamped at zero so that a tiny component gives empty rectangles, not negative
    // ones, and the divisor is at least 1. The five octaves from a C hold 35 white keys, so each
    // is 1/35 of the key area wide.
    Layout (const juce::Component& c, int lowNote, int highNote)
        : w (juce::jmax (0.0f, (float) c.getWidth())),
          h (juce::jmax (0.0f, (float) c.getHeight())),
          window (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), 0.5f * h),
          keys (6.0f, 0.56f * h + 5.0f, juce::jmax (0.0f, w - 12.0f), juce::jmax (0.0f, 0.44f * h - 10.0f)),
          whitePitch (keys.getWidth() / (float) juce::jmax (1, whiteKeysBetween (lowNote, highNote + 1)))
    {
    }

    float whiteX (int j) const { return keys.getX() + (float) j * whitePitch; }
    // Takes the number of white keys below the black one and centres it on the edge between its
    // neighbours. With keys starting at 6 and a pitch of 20, the first black key (j = 1) is
    // centred on 26 and spans 19.6 to 32.4.
    float blackX (int j) const { return whiteX (j) - 0.5f * blackWidth * whitePitch; }

    // Members are initialised in the order declared here, not in the constructor's list order: the
    // width and height must stay first, and the key area before the pitch computed from it.
    float w, h;
    juce::Rectangle<float> window; // the display above the keys
    juce::Rectangle<float> keys;   // the key area inside the well
    float whitePitch;
};

// Notes 0 to 63 are in the first word and 64 to 127 in the second: note 70 is bit 6 of word 1. A
// note out of range reads as not set, so the array is never indexed past its end.
bool bitSet (const std::array<std::uint64_t, 2>& mask, int note)
{
    return note >= 0 && note < 128 && ((mask[(size_t) note / 64] >> (note % 64)) & 1) != 0;
}

// The parameter is rounded and clamped to a row of the table, since paint indexes the table with
// the result.
int chordRow (const MarlockProcessor& processor)
{
    const auto rows = (int) mlx::chordTypes().size();
    return juce::jlimit (0, rows - 1, juce::roundToInt (processor.rawParams[0]->load (std::memory_order_relaxed)));
}

// What the window shows of the chord started last: its root, then its notes, -1 beyond them.
std::array<int, 9> chordShown (const MarlockProcessor& processor)
{
    const auto chord = processor.displayFeedback().chord();
    std::array<int, 9> shown;
    shown.fill (-1);
    shown[0] = chord.root;
    // At most eight notes are copied, which with the root fills the nine slots. Root 60 with notes
    // 60, 64, 67 gives 60, 60, 64, 67 and five times -1.
    for (int i = 0; i < juce::jlimit (0, 8, chord.count); ++i)
        shown[(size_t) i + 1] = chord.notes[(size_t) i];
    return shown;
}

// The chord started last, as published: its notes in publication order, -1 slots skipped.
juce::Array<int> publishedChordNotes (const MarlockProcessor& processor)
{
    juce::Array<int> notes;
    const auto chord = processor.displayFeedback().chord();
    for (int i = 0; i < juce::jlimit (0, 8, chord.count); ++i)
        if (const auto n = chord.notes[(size_t) i]; n >= 0)
            notes.add (n);
    return notes;
}
} // namespace

ChordDisplay::ChordDisplay (MarlockProcessor& p)
    : processor (p)
{
    // The display polls the processor rather than being told of changes, so a change shows up to
    // about a thirtieth of a second late.
    startTimerHz (30);
}

ChordDisplay::~ChordDisplay()
{
    // A key held while the panel closes must not sound on.
    releaseHeldNote();
    stopTimer();
}

void ChordDisplay::timerCallback()
{
    const auto feedback = processor.displayFeedback();
    const auto serial = feedback.chordSerial();
    const auto mask = feedback.soundingNotes();
    const auto chord = juce::roundToInt (processor.rawParams[0]->load (std::memory_order_relaxed));
    // The serial catches a chord started again with the same notes, the mask a note that begins or
    // ends, and the parameter a new chord type before it is played.
    if (serial == lastChordCounter && mask == soundingNotes && chord == chordIndex)
        return;

    int lowest = 127;
    for (const auto n : publishedChordNotes (processor))
        lowest = juce::jmin (lowest, n);
    // The C at or below the lowest note, kept between 12 and 36, so the keyboard always begins on
    // a C. Lowest note 31 gives 24, and 52 gives 48, limited to 36; with no notes, 127 gives 120
    // and so 36 too.
    const auto low = juce::jmin (juce::jmax (12 * (lowest / 12), 12), 36);
    const auto shown = chordShown (processor);

    // The same chord started again (the sequencer's next step): only the keys that lit or
    // went dark are drawn again, and the window when its glow brightens or fades.
    if (chord == chordIndex && low == lowNote && shown == shownChord)
        repaintSounding (mask);
    else
        repaint();

    // Stored only after the repaint was chosen: the comparisons above, and those in
    // repaintSounding, need the previous values.
    lowNote = low;
    highNote = lowNote + 59;
    lastChordCounter = serial;
    soundingNotes = mask;
    chordIndex = chord;
    shownChord = shown;
}

// Compares the new mask with the stored one, so it must run before the stored one is replaced. It
// also relies on the keyboard range being unchanged, or the areas would belong to other keys.
void ChordDisplay::repaintSounding (const std::array<std::uint64_t, 2>& mask)
{
    const Layout layout (*this, lowNote, highNote);
    const auto& keys = layout.keys;
    const auto kw = layout.whitePitch;
    for (int n = lowNote; n <= highNote; ++n)
    {
        if (bitSet (mask, n) == bitSet (soundingNotes, n))
            continue;
        const auto j = whiteKeysBetween (lowNote, n);
        // A key with its halo, or a black key with its shadow, and a pixel for the edges.
        const auto key = isBlack (n) ? juce::Rectangle<float> (layout.blackX (j), keys.getY(), blackWidth * kw,
                                                               blackDepth * keys.getHeight() + 1.5f)
                                                             .withTrimmedRight (-0.8f)
                                     : juce::Rectangle<float> (layout.whiteX (j), keys.getY(), kw, keys.getHeight());
        repaint (key.expanded (2.0f).getSmallestIntegerContainer());
    }

    // The window's glow depends on whether anything sounds, not on which notes, so going from one
    // chord straight to another leaves it alone.
    const auto anyBefore = (soundingNotes[0] | soundingNotes[1]) != 0;
    const auto anyNow = (mask[0] | mask[1]) != 0;
    if (anyBefore != anyNow)
        repaint (layout.window.expanded (1.0f).getSmallestIntegerContainer());
}

void ChordDisplay::paint (juce::Graphics& g)
{
    const Layout layout (*this, lowNote, highNote);
    const auto w = layout.w, h = layout.h;
    const auto& window = layout.window;
    // The type comes from the parameter as it is now, while the root and notes come from the chord
    // last started: turning the parameter changes name and colour before a new chord is played.
    const auto& chord = mlx::chordTypes()[(size_t) chordRow (processor)];
    const auto colour = theme::familyColour (chord.family);
    const bool anySounding = (soundingNotes[0] | soundingNotes[1]) != 0;

    // A repaint of a few keys draws only those: nothing of the window reaches more than
    // three pixels past it, nor of a key more than two.
    const auto clip = g.getClipBounds().toFloat();
    const auto notes = publishedChordNotes (processor);
    if (window.expanded (3.0f).intersects (clip))
    {
        theme::drawDisplay (g, window, 7.0f);

        {
            // Limits the glow and the scan lines to the window; the clip is restored at the end of
            // this block, since the text and keys that follow are drawn outside it.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (window.reduced (1.0f).toNearestInt());
            g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) (anySounding ? 0x3d : 0x14)),
                                                     window.getCentreX(), window.getCentreY() + 6.0f,
                                                     colour.withAlpha ((juce::uint8) 0), window.getX(), window.getY(), true));
            g.fillRect (window);
            g.setColour (juce::Colour (0x29000000));
            for (float y = 4.0f; y < window.getBottom(); y += 3.0f)
                g.fillRect (2.0f, y, window.getWidth(), 1.0f);
        }

        const auto inner = window.reduced (14.0f, 8.0f);
        const auto strip = inner.withHeight (juce::jmin (13.0f, inner.getHeight()));
        g.setColour (theme::textDim);
        theme::drawSpaced (g, "NOW PLAYING", strip, 8.5f, 1.8f, juce::Justification::centredLeft);

        // Root and name form one block centred in the window, the name sitting a little lower.
        const auto rest = inner.getHeight() - strip.getHeight();
        // The root and name take 66 % of the height below the strip and the note list the rest. At
        // a height of 200 the window is 100 high, the inner part 84 and the rest 71, so this row
        // is about 47 and the root's font about 46.
        const auto rowHeight = 0.66f * rest;
        const auto y0 = strip.getBottom();
        const auto rootText = mlx::noteName (processor.displayFeedback().chord().root, false);
        const juce::String nameText (chord.shortName);
        const auto rootFont = theme::font (juce::jmin (0.98f * rowHeight, 56.0f));
        const auto nameFont = theme::font (juce::jmin (0.56f * rowHeight, 32.0f));
        const auto rootWidth = compat::stringBounds (rootFont, rootText).getWidth();
        const auto nameWidth = compat::stringBounds (nameFont, nameText).getWidth();
        // Centres the two texts with their gap of 8 as a whole: widths of 40 and 72 make 120, so
        // the block starts 60 left of the centre.
        const auto x0 = inner.getCentreX() - (rootWidth + 8.0f + nameWidth) / 2.0f;
        theme::drawGlowText (g, rootText, { x0, y0, rootWidth + 4.0f, rowHeight }, rootFont, theme::text,
                             juce::Justification::centredLeft);
        theme::drawGlowText (g, nameText, { x0 + rootWidth + 8.0f, y0 + 0.12f * rowHeight, nameWidth + 6.0f, rowHeight },
                             nameFont, colour, juce::Justification::centredLeft);

        juce::StringArray names;
        for (const auto n : notes)
            names.add (mlx::noteName (n, true));
        theme::drawGlowText (g, names.isEmpty() ? juce::String ("play a key") : names.joinIntoString ("   "),
                             { 16.0f, y0 + rowHeight, inner.getWidth(), rest - rowHeight }, theme::font (12.5f),
                             juce::Colour (0xffa0a6b2), juce::Justification::centredTop);

        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha ((juce::uint8) 0x12), 2.0f,
                                                           juce::Colours::white.withAlpha ((juce::uint8) 0), window.getCentreY()));
        g.fillRoundedRectangle (3.5f, 3.5f, juce::jmax (0.0f, w - 7.0f), 0.25f * h, 6.0f);
    }

    const auto& keys = layout.keys;
    const auto kw = layout.whitePitch;
    theme::drawRecess (g, keys.expanded (4.0f), 5.0f);

    // Notes of the chord are tinted even when they no longer sound; sounding ones get the full
    // colour. Negative notes are already dropped, and the test below keeps out those above 127,
    // for which set would throw.
    std::bitset<128> marked;
    for (const auto n : notes)
        if (n <= 127)
            marked.set ((size_t) n);

    int j = 0;
    for (int n = lowNote; n <= highNote; ++n)
    {
        if (isBlack (n))
            continue;
        const bool lit = bitSet (soundingNotes, n);
        // The index advances before the clip test: a key skipped because it is outside the repaint
        // must still be counted, or the keys after it would move left.
        const auto x = layout.whiteX (j++) + 0.5f;
        // A lit key starts one pixel lower but ends at the same bottom edge, so it looks pressed.
        const auto key = lit ? juce::Rectangle<float> (x, keys.getY() + 1.0f, kw - 1.0f, keys.getHeight() - 1.0f)
                             : juce::Rectangle<float> (x, keys.getY(), kw - 1.0f, keys.getHeight());
        if (! key.expanded (2.0f).intersects (clip))
            continue;
        const auto base = lit ? colour : marked[(size_t) n] ? colour.interpolatedWith (keyWhite, 0.55f) : keyWhite;

        g.setGradientFill (juce::ColourGradient::vertical (base.brighter (0.08f), key.getY(),
                                                           base.darker (lit ? 0.15f : 0.22f), key.getBottom()));
        g.fillRoundedRectangle (key, 2.0f);
        g.setColour (juce::Colour (0x40000000));
        g.fillRect (x, key.getBottom() - 3.0f, kw - 1.0f, 3.0f);
        if (lit)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0x59));
            g.fillRoundedRectangle (key.expanded (1.0f), 2.5f);
        }
        // Only the Cs are labelled, with octaves numbered so that note 60 is C3: 60 / 12 - 2 = 3.
        if (n % 12 == 0)
        {
            const auto labelHeight = juce::jmin (key.getHeight() - 3.0f, 10.0f);
            g.setColour (juce::Colour (0xff6a7180));
            g.setFont (theme::font (7.5f));
            g.drawText ("C" + juce::String (n / 12 - 2), juce::Rectangle<float> (x, key.getBottom() - 3.0f - labelHeight, kw - 1.0f, labelHeight),
                        juce::Justification::centred, false);
        }
    }

    const auto bw = blackWidth * kw, bh = blackDepth * keys.getHeight();
    // A second pass, because black keys overlap the white ones and must be drawn after them all,
    // including the halo of a lit white key.
    for (int n = lowNote; n <= highNote; ++n)
    {
        if (! isBlack (n))
            continue;
        const bool lit = bitSet (soundingNotes, n);
        const auto x = layout.blackX (whiteKeysBetween (lowNote, n));
        const auto top = keys.getY();
        // The tested area includes the shadow, which reaches 0.8 to the right and 1.5 below the
        // key.
        if (! juce::Rectangle<float> (x, top, bw + 0.8f, bh + 1.5f).expanded (2.0f).intersects (clip))
            continue;
        const auto base = lit ? colour : marked[(size_t) n] ? colour.darker (0.7f) : keyBlack;

        g.setColour (juce::Colour (0x80000000));
        g.fillRoundedRectangle (x + 0.8f, top + 1.5f, bw, bh, 1.5f);
        g.setGradientFill (juce::ColourGradient::vertical (base.brighter (0.25f), top, base.darker (0.3f), top + bh));
        g.fillRoundedRectangle (x, top, bw, bh, 1.5f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (lit ? 0x59 : 0x1f)));
        g.fillRect (x + 1.5f, top + 0.78f * bh, bw - 3.0f, 1.2f);
    }
}

int ChordDisplay::noteAt (juce::Point<float> p) const
{
    const Layout layout (*this, lowNote, highNote);
    const auto& keys = layout.keys;

    if (keys.contains (p))
    {
        // Black keys lie over the white ones down to their depth.
        if (p.y < keys.getY() + blackDepth * keys.getHeight())
            for (int n = lowNote; n <= highNote; ++n)
                if (isBlack (n))
                    if (const auto x = layout.blackX (whiteKeysBetween (lowNote, n));
                        x <= p.x && p.x < x + blackWidth * layout.whitePitch)
                        return n;

        // Each white key owns its left edge but not its right, so a point on a boundary belongs to
        // one key only.
        int j = 0;
        for (int n = lowNote; n <= highNote; ++n)
        {
            if (isBlack (n))
                continue;
            if (layout.whiteX (j) <= p.x && p.x < layout.whiteX (j + 1))
                return n;
            ++j;
        }
        return -1;
    }

    // The window replays the root of the chord started last.
    if (layout.window.contains (p))
        return processor.displayFeedback().chord().root;
    return -1;
}

void ChordDisplay::mouseDown (const juce::MouseEvent& e)
{
    // A press with another button while a key is held: let the first key go,
    // or nothing would ever release it.
    releaseHeldNote();

    const auto note = noteAt (e.position);
    // Rejects both -1, for a point on nothing, and a root outside the MIDI range.
    if (! juce::isPositiveAndBelow (note, 128))
        return;
    // The note itself is kept, not the position: the timer may shift the keyboard's range, or the
    // mouse may move, before the release, and the note-off must match the note-on.
    heldNote = note;
    processor.keyboardState.noteOn (keyboardChannel, note, pressVelocity);
}

void ChordDisplay::mouseUp (const juce::MouseEvent&)
{
    releaseHeldNote();
}

// Clearing the held note makes a second call do nothing, so mouse up, a new press and the
// destructor can each call this without checking first.
void ChordDisplay::releaseHeldNote()
{
    if (heldNote >= 0)
        processor.keyboardState.noteOff (keyboardChannel, heldNote, 0.0f);
    heldNote = -1;
}
