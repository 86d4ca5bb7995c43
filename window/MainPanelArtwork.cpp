// Everything on the main panel that is not a control, painted into one cached image.
#include "window/MainPanel.h"

#include "core/Chords.h"
#include "core/ParamIndex.h"
#include "engine/PluginProcessor.h"
#include "look/Draw.h"
#include "look/Nameplate.h"
#include "look/Theme.h"
#include "window/CopyPixels.h"

#include <cmath>

namespace
{
using Rect = juce::Rectangle<float>;

// Plates in canvas units, 14 from the side edges and 10 apart: CHORD ends at 584, PLAY runs from
// 594 to 1000, SOUND from 1010 to 1386. artworkChange() uses chordPanel too, so the redrawn area
// moves with the plate.
const Rect chordPanel { 14, 68, 570, 322 };
const Rect playPanel { 594, 68, 406, 322 };
const Rect soundPanel { 1010, 68, 376, 322 };
const Rect tonePanel { 14, 672, 676, 218 };
const Rect dubPanel { 700, 672, 686, 218 };

// Shared by the drawing and by artworkChange(): text drawn outside it would leave old pixels
// behind when the source changes. It ends at x 1294, short of the volume knob at 1304.
const juce::Rectangle<int> sourceDescriptionBox { 1024, 312, 270, 60 };

constexpr float canvasWidth = 1400.0f;
constexpr float canvasHeight = 900.0f;

// What each sound source is, for the SOUND plate; any value outside 1..5 reads as ANALOG.
juce::String sourceDescription (int source)
{
    // Indexed by the rounded pSource value, so the order must follow that parameter's choices.
    // Another source needs a text here and a higher bound in the return below.
    static const char* const texts[] = {
        "ANALOG  two saws through a warm ladder: the classic dub stab. COLOR blends towards square.",
        "PULSE  two pulses with a slow PWM: soft strings and pads. COLOR narrows them.",
        "ORGAN  drawbars, percussion and a key click: the Chicago organ stab. COLOR = brighter stops.",
        "KEYS  an FM electric piano that barks when you hit it. COLOR = how hard the tines are.",
        "GLASS  FM bells and glassy chords. COLOR = how metallic.",
        "VOX  saws through vowel formants: chords that sing. COLOR goes from oo to ee.",
    };
    return texts[source >= 1 && source <= 5 ? source : 0];
}

// Draws the text twice, the shadow one unit lower and first, so that the coloured letters cover
// all but its lower edge.
void engrave (juce::Graphics& g, const juce::String& text, Rect box, float height, float spacing,
              juce::Justification justification, juce::Colour colour)
{
    g.setColour (theme::shadow);
    theme::drawSpaced (g, text, box.translated (0.0f, 1.0f), height, spacing, justification);
    g.setColour (colour);
    theme::drawSpaced (g, text, box, height, spacing, justification);
}

// Layers from the bottom up, each over the whole canvas; the plates and captions are painted on
// top afterwards.
void paintBackground (juce::Graphics& g)
{
    const Rect canvas (0.0f, 0.0f, canvasWidth, canvasHeight);

    // Both ends share x 700, which makes the fade vertical; the middle stop at 0.35 falls at y
    // 315.
    juce::ColourGradient fade (theme::tinted (juce::Colour (0xff1b1d21)), 700.0f, 0.0f,
                               theme::tinted (juce::Colour (0xff09090b)), 700.0f, 900.0f, false);
    fade.addColour (0.35, theme::tinted (juce::Colour (0xff131417)));
    g.setGradientFill (fade);
    g.fillRect (canvas);

    // Tiled from the canvas origin, so a partial redraw continues the grain of the untouched
    // pixels around it.
    g.setTiledImageFill (theme::grainTexture(), 0, 0, 1.0f);
    g.fillRect (canvas);

    // A radial shade: clear at (700, 360), reaching black at 45% opacity at the top corners, about
    // 787 units away. The bottom corners lie further out and keep that last value.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), 700.0f, 360.0f,
                                             juce::Colour (0x73000000), 0.0f, 0.0f, true));
    g.fillRect (canvas);

    // Inset by half a unit, so the one-unit line falls wholly inside the canvas instead of being
    // cut in half by its edge.
    g.setColour (juce::Colour (0xcc000000));
    g.drawRoundedRectangle ({ 0.5f, 0.5f, 1399.0f, 899.0f }, 10.0f, 1.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x29ffffff), 0.0f, juce::Colour (0x05ffffff), 900.0f));
    g.drawRoundedRectangle ({ 2.0f, 2.0f, 1396.0f, 896.0f }, 9.0f, 1.2f);

    // Slot angles follow the plates' screw rule, fmod (0.37 x + 0.91 y, pi), at these centres.
    const std::pair<juce::Point<float>, float> screws[] = {
        { { 9.0f, 9.0f }, 2.0952222f },
        { { 1391.0f, 9.0f }, 1.3555903f },
        { { 9.0f, 891.0f }, 0.46749473f },
        { { 1391.0f, 891.0f }, 2.8694365f },
    };
    // The angles are written out, so a moved screw needs a new one: at (9, 9) the sum is 11.52,
    // and taking off three times pi leaves 2.095.
    for (const auto& [centre, angle] : screws)
        theme::drawScrew (g, centre, 4.2f, angle);
}

void paintPlate (juce::Graphics& g, Rect plate, const juce::String& title, juce::Colour colour)
{
    theme::drawPlate (g, plate, 9.0f, colour, true);
    // A plate without a title gets no LED either.
    if (title.isEmpty())
        return;
    theme::drawLed (g, { plate.getX() + 26.0f, plate.getY() + 16.5f }, 3.4f, colour, true);
    const Rect titleBox (plate.getX() + 37.0f, plate.getY() + 8.0f, plate.getWidth() - 60.0f, 18.0f);
    // The cast selects withAlpha's 0 to 255 overload; a bare int would be ambiguous between that
    // one and the 0 to 1 float.
    engrave (g, title, titleBox, 11.5f, 2.4f, juce::Justification::centredLeft, theme::text.withAlpha ((juce::uint8) 0xf0));
}

void paintCaptions (juce::Graphics& g)
{
    struct Caption
    {
        const char* text;
        Rect box;
        float height;
        juce::Justification justification;
        juce::Colour colour;
    };
    const auto left = juce::Justification::centredLeft;
    const auto centred = juce::Justification::centred;
    // Places are tied by hand to the control table in the panel's other source: VINTAGE ends at y
    // 810 over a control starting at 812, so moving one means moving both. The array is not
    // static, so the theme's colours are read at each painting.
    const Caption captions[] = {
        { "OUT", { 1182, 25, 32, 12 }, 9.0f, juce::Justification::centredRight, theme::textDim },
        { "VOICING", { 28, 266, 200, 12 }, 9.0f, left, theme::textDim },
        { "LOW ROOT", { 372, 266, 200, 12 }, 9.0f, left, theme::textDim },
        { "PLAY", { 350, 322, 200, 12 }, 9.0f, left, theme::textDim },
        { "CHORUS", { 1098, 232, 132, 12 }, 9.0f, centred, theme::textDim },
        { "FILTER", { 28, 703, 64, 12 }, 9.0f, centred, theme::textDim },
        { "CHARACTER", { 96, 703, 84, 12 }, 9.0f, centred, theme::textDim },
        { "AMP", { 494, 829, 160, 12 }, 9.0f, left, theme::textDim },
        { "VINTAGE", { 930, 798, 66, 12 }, 9.0f, centred, theme::textDim },
        { "TAPE", { 716, 722, 64, 14 }, 11.0f, left, theme::cyan },
        { "ECHO", { 716, 738, 64, 14 }, 11.0f, left, theme::cyan },
        { "SPACE", { 716, 826, 64, 14 }, 11.0f, left, theme::violet },
    };
    for (const auto& c : captions)
        engrave (g, c.text, c.box, c.height, 1.2f, c.justification, c.colour);

    // Grooves across the DUB STATION plate (echo row / space row) and in the TONE plate (filter / move).
    g.setColour (juce::Colour (0x99000000));
    // y 787 is midway between the echo knobs, ending at 778, and the space knobs, starting at 796.
    // The faint light lines one unit further on make the dark ones look cut in.
    g.drawLine (716.0f, 787.0f, 1372.0f, 787.0f, 1.0f);
    g.drawLine (480.0f, 706.0f, 480.0f, 772.0f, 1.0f);
    g.setColour (juce::Colour (0x12ffffff));
    g.drawLine (716.0f, 788.0f, 1372.0f, 788.0f, 1.0f);
    g.drawLine (481.0f, 706.0f, 481.0f, 772.0f, 1.0f);
}

// Rounds and clamps, so a value past either end takes the first or last chord's family. The chord
// list must not be empty.
mlx::Family chordFamily (float chordValue)
{
    const auto& chords = mlx::chordTypes();
    const auto index = juce::jlimit (0, (int) chords.size() - 1, juce::roundToInt (chordValue));
    return chords[(size_t) index].family;
}
} // namespace

// Compares the two halves of the keys separately. From 33 to 36 the family (2) stays and the
// source goes from 1 to 4, so the description box alone is returned; equal keys give an empty
// list.
juce::RectangleList<int> MainPanel::artworkChange (int fromKey, int toKey) const
{
    if (fromKey < 0 || toKey < 0)
        return getLocalBounds();
    juce::RectangleList<int> changed;
    // The family tints the CHORD plate and its LED; room for the plate's shadow around it.
    if (fromKey / 16 != toKey / 16)
        changed.add (chordPanel.expanded (8.0f).getSmallestIntegerContainer());
    if (fromKey % 16 != toKey % 16)
        changed.add (sourceDescriptionBox.expanded (2));
    return changed;
}

// Family 2 with source 3 gives 35, which / 16 and % 16 take apart again. This holds while the
// source stays within 0 to 15. Chords of one family share a key, so moving between them redraws
// nothing.
int MainPanel::artworkKeyOf (int chord, int source)
{
    return (int) chordFamily ((float) chord) * 16 + source;
}

int MainPanel::artworkKeyNow() const
{
    return artworkKeyOf (juce::roundToInt (processor.rawParams[mlx::pChord]->load()),
                         juce::roundToInt (processor.rawParams[mlx::pSource]->load()));
}

// Brings the cache up to date, wholly or in part, then draws it. With the same scale and key the
// cached picture is used as it is.
void MainPanel::paint (juce::Graphics& g)
{
    // At least one pixel per unit, so the cache stays sharp when the window is enlarged.
    const auto s = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The previous key is kept for the comparison; the member is updated for both branches, since
    // a full redraw also shows the current values.
    const auto key = artworkKey;
    artworkKey = artworkKeyNow();
    if (artwork.isNull() || std::abs (s - artworkScale) > 0.01f)
    {
        artworkScale = s;
        // At a scale of 1.5 this is 2100 x 1350 pixels; the transform below lets paintArtwork() go
        // on working in canvas units.
        artwork = juce::Image (juce::Image::ARGB, juce::roundToInt (canvasWidth * s), juce::roundToInt (canvasHeight * s), true);
        juce::Graphics cache (artwork);
        cache.addTransform (juce::AffineTransform::scale (s));
        paintArtwork (cache);
    }
    else if (key != artworkKey)
    {
        // Only the pixels the change reaches are drawn again, into a copy, so a picture
        // handed out before never changes under its holder. JUCE draws a level darker along
        // a clip's edge: each area is drawn with a margin whose old pixels are put back.
        const auto old = artwork;
        // A juce::Image is a shared handle, so until this copy both names mean the same pixels.
        // Afterwards the old one still holds the previous picture, which the margins need.
        artwork = artwork.createCopy();
        for (const auto& area : artworkChange (key, artworkKey))
        {
            // Rounded outwards to whole pixels. At 1.5 the description area (1022, 310, 274 x 64)
            // becomes (1533, 465, 411 x 96), and four more pixels on each side are drawn.
            const auto pixels = area.toFloat().transformedBy (juce::AffineTransform::scale (s)).getSmallestIntegerContainer();
            const auto drawn = pixels.expanded (4).getIntersection (artwork.getBounds());
            // The redraw starts from transparent pixels, as in a fresh image, so nothing of the
            // old picture can show through.
            artwork.clear (drawn);
            {
                juce::Graphics cache (artwork);
                // Set before the transform because the area is in pixels; after it, the numbers
                // would be read as canvas units.
                cache.reduceClipRegion (drawn);
                cache.addTransform (juce::AffineTransform::scale (s));
                paintArtwork (cache);
            }
            // What remains is the frame of up to four pixels around the changed area. The Graphics
            // above has ended by now, so its drawing is complete.
            juce::RectangleList<int> margin (drawn);
            margin.subtract (pixels);
            // These pixels come from the previous picture, so changed areas must stay further
            // apart than the margin, or one would put old pixels back over another's new ones. At
            // present the gap runs from x 592 to 1022.
            for (const auto& r : margin)
                copyPixels (old, artwork, r);
        }
    }
    // Images are drawn with the context's current opacity, so it is set to full first.
    g.setOpacity (1.0f);
    artworkShown.draw (g, artwork, getLocalBounds().toFloat());
}

// Paints everything each time; in a partial redraw the caller's clip limits what lands. Anything
// added here that depends on a parameter also needs a place in the key and in artworkChange(), or
// the cache will not follow it.
void MainPanel::paintArtwork (juce::Graphics& g)
{
    paintBackground (g);
    theme::drawNameplate (g, { 20.0f, 9.0f, 420.0f, 44.0f });

    // Read again after paint() took its key. If the value moves in between, the stored key is the
    // older one and the next paint() redraws the part.
    paintPlate (g, chordPanel, "CHORD", theme::familyColour (chordFamily (processor.rawParams[mlx::pChord]->load())));
    paintPlate (g, playPanel, "PLAY", theme::yellow);
    paintPlate (g, soundPanel, "SOUND", theme::blue);
    paintPlate (g, tonePanel, "TONE", theme::orange);
    paintPlate (g, dubPanel, "DUB STATION", theme::cyan);

    paintCaptions (g);

    g.setColour (theme::textDim);
    g.setFont (theme::font (10.5f));
    const auto source = juce::roundToInt (processor.rawParams[mlx::pSource]->load());
    // At most four lines, with the letters narrowed to no less than 0.9 of their width to fit.
    g.drawFittedText (sourceDescription (source), sourceDescriptionBox, juce::Justification::topLeft, 4, 0.9f);
    // The wording is fixed, so it has no part in the key.
    g.drawFittedText ("Hold a key: the chord plays on it. SEQ ON: the sequencer plays it, the key sets the root.",
                      { 770, 316, 214, 58 }, juce::Justification::topLeft, 4, 0.9f);
}
