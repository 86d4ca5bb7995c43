#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace theme
{
// The program's one look-and-feel: key-cap buttons, theme knobs, palette
// colours, the theme font and skin-tinted menu and alert backgrounds.
class Look : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override;

    // Re-reads the current skin into the menu and alert backgrounds.
    void applySkin();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    // The framework's box, with its icon laid out inside the box left of the text.
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOverResizer,
                            bool isMouseDraggingResizer) override;

    // JUCE 7 creates a message box from its associated component's look but
    // leaves the box itself on the default look: keep it on this one.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
};

// JUCE 7 draws a popup menu with the default look unless told otherwise:
// give `menu` (and so its sub-menus) the look of the component it opens from.
juce::PopupMenu& withLookOf (const juce::Component& opener, juce::PopupMenu& menu);

// The same for a window the program builds itself (a dialog on the heap).
void adoptLookOf (const juce::Component& opener, juce::Component& window);

// A lit key's colour, in the component's "accent" property: the 32-bit ARGB value
// zero-extended to 64 bits, so that every alpha reads back as it was stored.
void setAccent (juce::Component& component, juce::Colour colour);

// The colour setAccent stored, or `fallback` when the component has none.
juce::Colour accentOf (const juce::Component& component, juce::Colour fallback);
} // namespace theme
