/*
 * Draws the controls and supplies their fonts and colours through JUCE's look-and-feel callbacks.
 * The constructor fills the colour table once, while applySkin can set the skin-dependent
 * backgrounds again at a later time. Differences between single components travel as component
 * properties: "style" selects a display instead of a key, "accent" holds the lit colour and
 * "bipolar" is passed on to the knob drawing. Message boxes created here are also given this look
 * and a guard on their size. The free functions at the end pass on an opener's look and store or
 * read the accent.
 */
#include "look/Look.h"

#include "look/Draw.h"
#include "look/LaidOutSize.h"
#include "look/Theme.h"

namespace theme
{
namespace
{
float buttonFontHeight (int buttonHeight)
{
    // A button 24 high gets 10.56; one 20 high would get 8.8 and is raised to 9.5, and from about
    // 32 upwards the height stays at 14.
    return juce::jlimit (9.5f, 14.0f, (float) buttonHeight * 0.44f);
}

bool isDisplayStyle (const juce::Component& c)
{
    // A component without the property gives an empty string here and so counts as an ordinary
    // key.
    return c.getProperties()["style"].toString() == "display";
}
} // namespace

Look::Look()
{
    // The popup menu and alert backgrounds are left out of the table below because they depend on
    // the skin and must be settable again on their own.
    applySkin();

    const std::pair<int, juce::Colour> table[] = {
        { juce::PopupMenu::textColourId, text },
        { juce::PopupMenu::highlightedBackgroundColourId, yellow.withAlpha ((juce::uint8) 0xd9) },
        { juce::PopupMenu::highlightedTextColourId, juce::Colours::black },
        { juce::PopupMenu::headerTextColourId, textDim },
        { juce::AlertWindow::textColourId, text },
        { juce::AlertWindow::outlineColourId, outline },
        { juce::TextEditor::backgroundColourId, field },
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::outlineColourId, outline },
        { juce::TextEditor::focusedOutlineColourId, yellow },
        { juce::TextEditor::highlightColourId, yellow.withAlpha ((juce::uint8) 0x59) },
        { juce::CaretComponent::caretColourId, yellow },
        { juce::ComboBox::backgroundColourId, field },
        { juce::ComboBox::textColourId, text },
        { juce::ComboBox::outlineColourId, outline },
        { juce::ComboBox::arrowColourId, textDim },
        { juce::TextButton::buttonColourId, key },
        { juce::TextButton::textColourOffId, text },
        { juce::ListBox::backgroundColourId, field },
        { juce::ScrollBar::thumbColourId, textFaint },
    };
    for (const auto& [id, colour] : table)
        setColour (id, colour);

    // Text that asks for the default sans-serif font now gets the theme's typeface. Just the
    // typeface is taken, so the height of 14 has no effect.
    setDefaultSansSerifTypeface (font (14.0f).getTypefacePtr());
}

Look::~Look() = default;

void Look::applySkin()
{
    // This changes the stored colours and nothing more: a window already on the screen shows them
    // when it is next painted.
    const auto background = tinted (menuBackground);
    setColour (juce::PopupMenu::backgroundColourId, background);
    setColour (juce::AlertWindow::backgroundColourId, background);
}

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isHighlighted,
                                 bool isDown)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    // Room for the key's depth below: 0.5 off the top, 3 off the bottom.
    const auto keyHeight = juce::jmax (juce::jmax (h - 1.0f, 0.0f) - 2.5f, 0.0f);
    const juce::Rectangle<float> keyArea (1.0f, 0.5f, juce::jmax (w - 2.0f, 0.0f), keyHeight);

    if (isDisplayStyle (button))
    {
        // The display takes back 2 of the units left free below a key: in a button 30 high it is
        // 28.5 tall where a key is 26.5.
        drawDisplay (g, keyArea.withHeight (keyHeight + 2.0f), 4.0f);
        if (isHighlighted)
        {
            g.setColour (juce::Colour (0x0affffff));
            g.fillRoundedRectangle (keyArea, 4.0f);
        }
        return;
    }

    const bool on = button.getToggleState();
    // Being lit takes precedence over hovering, so the mouse brightens unlit keys alone. A lit key
    // without an accent of its own is yellow.
    const auto face = on ? accentOf (button, yellow) : (isHighlighted ? key.brighter (0.18f) : key);
    // A lit key is drawn pressed in as well, which is why drawButtonText lowers its label too.
    drawKey (g, keyArea, juce::jmin (keyHeight * 0.25f, 5.0f), face, isDown || on, on, button.isEnabled());
}

juce::Font Look::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return font (buttonFontHeight (buttonHeight));
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isDown)
{
    const bool display = isDisplayStyle (button);
    // A display keeps the normal text colour even when its toggle state is on, matching
    // drawButtonBackground, which returns before it reads that state.
    const bool lit = button.getToggleState() && ! display;

    g.setFont (font (buttonFontHeight (button.getHeight())));
    auto colour = lit ? textOnLit : text;
    if (! button.isEnabled())
        colour = colour.withAlpha ((juce::uint8) 0x73);
    g.setColour (colour);

    // The label sinks with a pressed or lit key.
    const int top = (isDown || lit) && ! display ? 2 : 1;
    const juce::Rectangle<int> area (3, top, juce::jmax (button.getWidth() - 6, 0), juce::jmax (button.getHeight() - 4, 0));
    // One line only: a label too long for the area is squeezed to no less than 0.75 of its width
    // before it is shortened.
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 1, 0.75f);
}

juce::Font Look::getAlertWindowTitleFont() { return font (17.0f); }
juce::Font Look::getAlertWindowMessageFont() { return font (14.0f); }
juce::Font Look::getAlertWindowFont() { return font (13.0f); }

void Look::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                         juce::TextLayout& textLayout)
{
    // The framework's box as it draws it, but for the icon: its own places the icon's
    // circle partly outside the box and under the title.
    constexpr float cornerSize = 4.0f;
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The line is 2 thick and centred on the box's edge, so its inner half is 1 wide; the fill
    // below starts where that half ends and leaves it visible.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    // The framework keeps this column free of text in a box with an icon; the text
    // starts 30 below the top.
    constexpr int iconColumn = 80;
    constexpr int textTop = 30;
    const auto type = alert.getAlertType();
    // The icon shrinks in a low box: at a height of 60 the bounds are 58, which leaves 58 - 30 =
    // 28. Below 8 it is left out, but the text still keeps clear of its column.
    const auto size = juce::jmin (48, bounds.getHeight() - textTop);
    if (type != juce::MessageBoxIconType::NoIcon && size >= 8)
    {
        // Centred in the column: at full size the left edge is 1 + (80 - 48) / 2 = 17.
        const juce::Rectangle<float> iconArea ((float) (bounds.getX() + (iconColumn - size) / 2), (float) textTop - 2.0f,
                                               (float) size, (float) size);
        juce::Path icon;
        // These starting values are the warning's; the other types replace both character and
        // colour below.
        char character = '!';
        juce::Colour colour (0x66ff2a00);
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle (iconArea.getCentreX(), iconArea.getY(), iconArea.getRight(), iconArea.getBottom(),
                              iconArea.getX(), iconArea.getBottom());
            // Rounded before the character joins the path, so that the character's own corners
            // stay sharp.
            icon = icon.createPathWithRoundedCorners (3.0f);
        }
        else
        {
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
            icon.addEllipse (iconArea);
        }

        // The character is cut out of the shape.
        juce::GlyphArrangement glyph;
        glyph.addFittedText ({ iconArea.getHeight() * 0.9f, juce::Font::bold }, juce::String::charToString (character),
                             iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(),
                             juce::Justification::centred, false);
        glyph.createPath (icon);
        // With the even-odd rule, an area enclosed by both the shape and the character counts as
        // outside and is left unfilled. Non-zero winding could fill the character in.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const auto textLeft = bounds.getX() + (type != juce::MessageBoxIconType::NoIcon ? iconColumn : 0);
    textLayout.draw (g, juce::Rectangle<int> (textLeft, textTop, bounds.getWidth(),
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

void Look::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (isColourSpecified (juce::PopupMenu::backgroundColourId) ? findColour (juce::PopupMenu::backgroundColourId)
                                                                        : juce::Colours::black);
    g.setColour (outline);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

juce::Font Look::getPopupMenuFont() { return font (14.0f); }

juce::Font Look::getComboBoxFont (juce::ComboBox& box)
{
    // Half the box's height, reaching the limit of 14 in a box 28 high.
    return font (juce::jmin ((float) box.getHeight() * 0.5f, 14.0f));
}

juce::Font Look::getLabelFont (juce::Label& label)
{
    // A label keeps the height of its own font, raised to 10 if smaller, but takes the theme's
    // typeface.
    return font (juce::jmax (label.getFont().getHeight(), 10.0f));
}

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The false stops the lookup from climbing to parent components: the colour comes from the
    // slider itself or from its look.
    const auto colour = slider.findColour (juce::Slider::rotarySliderFillColourId, false);
    const bool bipolar = slider.getProperties().getWithDefault ("bipolar", false);
    // sliderPos is the proportion of the travel, so 0.5 points midway between the two end angles.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), angle, rotaryStartAngle, rotaryEndAngle,
              colour, bipolar, slider.isMouseOverOrDragging());
}

void Look::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOverResizer, bool)
{
    const auto W = (float) w;
    const auto H = (float) h;
    const auto stroke = [&g] (float x1, float y1, float x2, float y2) {
        juce::Path p;
        p.startNewSubPath (x1, y1);
        p.lineTo (x2, y2);
        g.strokePath (p, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // Each pass draws one diagonal as a light line with a dark one a pixel to its left. In a 16 x
    // 16 corner, k = 4 puts the dark line from (12, 15) to (15, 12) and the light one from (13,
    // 15) to (15, 13).
    for (auto k : { 4.0f, 8.0f, 12.0f })
    {
        g.setColour (juce::Colour (0x24ffffff));
        stroke (W - k + 1.0f, H - 1.0f, W - 1.0f, H - k + 1.0f);
        g.setColour (juce::Colour (isMouseOverResizer ? 0xe6000000 : 0xb2000000));
        stroke (W - k, H - 1.0f, W - 1.0f, H - k);
    }
}

juce::AlertWindow* Look::createAlertWindow (const juce::String& title, const juce::String& message,
                                            const juce::String& button1, const juce::String& button2,
                                            const juce::String& button3, juce::MessageBoxIconType iconType,
                                            int numButtons, juce::Component* associatedComponent)
{
    auto* window = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                      numButtons, associatedComponent);
    if (window != nullptr)
    {
        window->setLookAndFeel (this);
        // This must follow the base class's call, because the size noted is the one the box has at
        // this moment.
        keepLaidOutSize (*window);
    }
    return window;
}

juce::PopupMenu& withLookOf (const juce::Component& opener, juce::PopupMenu& menu)
{
    // The menu refers to the opener's look and does not copy it, so the look must outlive the
    // menu. Returning the same menu lets the caller chain the call that shows it.
    menu.setLookAndFeel (&opener.getLookAndFeel());
    return menu;
}

void adoptLookOf (const juce::Component& opener, juce::Component& window)
{
    window.setLookAndFeel (&opener.getLookAndFeel());
}

void setAccent (juce::Component& component, juce::Colour colour)
{
    component.getProperties().set ("accent", (juce::int64) colour.getARGB());
}

juce::Colour accentOf (const juce::Component& component, juce::Colour fallback)
{
    const auto& accent = component.getProperties()["accent"];
    // The test is for a missing property, not for zero, so a stored transparent black (0x00000000)
    // is returned as it is and does not give way to the fallback.
    return accent.isVoid() ? fallback : juce::Colour ((juce::uint32) (juce::int64) accent);
}
} // namespace theme
