/*
 * Tests theme::Look by asking it for colours and fonts and by having it draw into off-screen
 * images whose pixels are then read. The menu and alert backgrounds follow the shared variable
 * theme::skin only once applySkin runs, so tests that rely on a given skin set it before building
 * the Look and hold a SkinStateGuard. The button checks reuse one button, each starting from the
 * state the previous one left. The last two tests create real windows and are skipped without a
 * display; they follow how a look passes from a panel to its message boxes and menus.
 */
#include <gtest/gtest.h>

#include "look/Look.h"
#include "look/Theme.h"
#include "support/Paint.h"

using testing_support::haveDisplay;
using testing_support::luma;
using testing_support::paint;
using testing_support::SkinStateGuard;

TEST (LookAndFeel, ColourTable)
{
    SkinStateGuard guard;
    theme::skin = 0;
    theme::Look look;
    // Values are ARGB with alpha first: 0x59f5d418 is the yellow f5d418 at alpha 89 of 255, about
    // 35 %.
    const std::pair<int, juce::uint32> table[] = {
        { 0x1000600, 0xffe9ecf1 }, { 0x1000900, 0xd9f5d418 }, { 0x1000800, 0xff000000 }, { 0x1000601, 0xff8d95a3 },
        { 0x1001810, 0xffe9ecf1 }, { 0x1001820, 0xff2b3543 }, { 0x1000200, 0xff07080a }, { 0x1000201, 0xffe9ecf1 },
        { 0x1000205, 0xff2b3543 }, { 0x1000206, 0xfff5d418 }, { 0x1000202, 0x59f5d418 }, { 0x1000204, 0xfff5d418 },
        { 0x1000b00, 0xff07080a }, { 0x1000a00, 0xffe9ecf1 }, { 0x1000c00, 0xff2b3543 }, { 0x1000e00, 0xff8d95a3 },
        { 0x1000100, 0xff2c3038 }, { 0x1000102, 0xffe9ecf1 }, { 0x1002800, 0xff07080a }, { 0x1000400, 0xff4a5260 },
        { 0x1000700, 0xff15171b }, { 0x1001800, 0xff15171b },
    };
    for (auto [id, argb] : table)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << std::hex << id;

    // The ids are the framework's own.
    EXPECT_EQ ((int) juce::PopupMenu::backgroundColourId, 0x1000700);
    EXPECT_EQ ((int) juce::AlertWindow::backgroundColourId, 0x1001800);
    EXPECT_EQ ((int) juce::CaretComponent::caretColourId, 0x1000204);
    EXPECT_EQ ((int) juce::Slider::rotarySliderFillColourId, 0x1001311);

    // Other ids keep the framework's defaults.
    EXPECT_EQ (look.findColour (juce::Slider::thumbColourId), juce::LookAndFeel_V4().findColour (juce::Slider::thumbColourId));

    // A skin change reaches the menu and alert backgrounds through applySkin only.
    theme::skin = 1;
    // Setting theme::skin alone leaves the stored colour as it was under skin 0.
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff15171bu);
    look.applySkin();
    const auto tinted = theme::tinted (theme::menuBackground);
    // If the tint gave the same colour, the two comparisons below could not tell a refreshed
    // background from a stale one.
    EXPECT_NE (tinted.getARGB(), 0xff15171bu);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), tinted);
    EXPECT_EQ (look.findColour (juce::AlertWindow::backgroundColourId), tinted);

    const auto menu = paint (30, 20, [&] (juce::Graphics& g) { look.drawPopupMenuBackground (g, 30, 20); });
    EXPECT_EQ (menu.getPixelAt (15, 10), tinted);
    // The column at x 0 is the frame, which keeps its colour under skin 1 while the fill is
    // tinted.
    EXPECT_EQ (menu.getPixelAt (0, 10).getARGB(), 0xff2b3543u);
}

TEST (LookAndFeel, FontsAreTheThemeFont)
{
    theme::Look look;
    const auto typeface = theme::font (12.0f).getTypefacePtr();
    const auto expect = [&] (const juce::Font& f, float height) {
        EXPECT_FLOAT_EQ (f.getHeight(), height);
        EXPECT_EQ (f.getTypefacePtr(), typeface);
    };

    juce::TextButton button;
    for (auto [buttonHeight, fontHeight] : { std::pair<int, float> { 20, 9.5f }, { 25, 11.0f }, { 40, 14.0f } })
        expect (look.getTextButtonFont (button, buttonHeight), fontHeight);

    expect (look.getPopupMenuFont(), 14.0f);
    expect (look.getAlertWindowTitleFont(), 17.0f);
    expect (look.getAlertWindowMessageFont(), 14.0f);
    expect (look.getAlertWindowFont(), 13.0f);

    juce::ComboBox box;
    box.setSize (100, 40);
    expect (look.getComboBoxFont (box), 14.0f);
    box.setSize (100, 22);
    expect (look.getComboBoxFont (box), 11.0f);

    juce::Label label;
    // Label fonts have a lower limit of 10: 8 is raised to it, 12.5 is kept.
    label.setFont (juce::Font (8.0f));
    expect (look.getLabelFont (label), 10.0f);
    label.setFont (juce::Font (12.5f));
    expect (look.getLabelFont (label), 12.5f);

    // Framework text in the default sans-serif font also comes out in the theme typeface.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f)), typeface);
}

TEST (LookAndFeel, ButtonsAreKeyCapsOrDisplays)
{
    theme::Look look;
    juce::TextButton button ("OK");
    button.setSize (80, 25);
    // Red is passed as the button colour, yet the hues expected below are yellow and blue: the
    // Look picks the key colour itself.
    const auto background = [&] (bool down) {
        return paint (80, 25, [&] (juce::Graphics& g) { look.drawButtonBackground (g, button, juce::Colours::red, false, down); });
    };
    const auto label = [&] (bool down) {
        return paint (80, 25, [&] (juce::Graphics& g) { look.drawButtonText (g, button, false, down); });
    };

    const auto face = [] (const juce::Image& img) { return img.getPixelAt (40, 12); };
    EXPECT_LT (luma (face (background (false))), 200); // an unlit grey key

    button.setToggleState (true, juce::dontSendNotification);
    const auto yellowKey = face (background (false));
    EXPECT_NEAR (yellowKey.getHue(), theme::yellow.getHue(), 0.03f);
    EXPECT_GT (yellowKey.getSaturation(), 0.35f);

    // Stored as a 64-bit integer because 0xff5b9cf0 does not fit a signed 32-bit one.
    button.getProperties().set ("accent", (juce::int64) 0xff5b9cf0);
    const auto blueKey = face (background (false));
    EXPECT_NEAR (blueKey.getHue(), theme::blue.getHue(), 0.03f);

    // A lit label is dark, an unlit one light; pressed or lit, it sinks one pixel.
    const auto litText = label (false);
    button.setToggleState (false, juce::dontSendNotification);
    const auto upText = label (false), downText = label (true);
    // Counts nearly opaque pixels that are clearly dark or clearly light; the limit of 200 leaves
    // out the soft edges of the letters.
    const auto inkSum = [] (const juce::Image& img, bool dark) {
        int sum = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt (x, y).getAlpha() > 200)
                    sum += dark ? (luma (img.getPixelAt (x, y)) < 60) : (luma (img.getPixelAt (x, y)) > 600);
        return sum;
    };
    EXPECT_GT (inkSum (litText, true), 10);
    EXPECT_GT (inkSum (upText, false), 10);
    // Row y of the raised label must equal row y + 1 of the pressed one. The loop ends at 23 so
    // that y + 1 stays inside the 25 rows.
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ (upText.getPixelAt (x, y).getARGB(), downText.getPixelAt (x, y + 1).getARGB()) << x << "," << y;

    // Disabled: the label at alpha 0x73.
    button.setEnabled (false);
    // Only fully covered pixels reach the label's own alpha, so the maximum over the image
    // measures it: 0x73 is 115 of 255.
    int maxAlpha = 0;
    const auto dim = label (false);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) dim.getPixelAt (x, y).getAlpha());
    EXPECT_NEAR (maxAlpha, 0x73, 1);
    // The display checks need this: at alpha 115 no pixel would pass the limit of 200 in inkSum.
    button.setEnabled (true);

    // A display never lights up and its label stays put when pressed.
    button.getProperties().set ("style", "display");
    // Toggled on and pressed at once, with the accent still set, the face must stay dark.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_LT (luma (face (background (true))), 60);
    const auto displayUp = label (false), displayDown = label (true);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ (displayUp.getPixelAt (x, y).getARGB(), displayDown.getPixelAt (x, y).getARGB());
    EXPECT_GT (inkSum (displayUp, false), 10);
}

TEST (LookAndFeel, RotarySliderReadsColourAndBipolarFromTheSlider)
{
    theme::Look look;
    juce::Slider slider;
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff0000));
    const float start = -2.4f, end = 2.4f, side = 60.0f;
    // Radius at which the value arc is probed: (60 - 11) / 2 + 4 = 28.5.
    const auto track = (side - 11.0f) / 2.0f + 4.0f;
    const auto redAt = [&] (float pos, float at) {
        const auto image = paint (60, 60, [&] (juce::Graphics& g) { look.drawRotarySlider (g, 0, 0, 60, 60, pos, start, end, slider); });
        // Angles run clockwise from 12 o'clock, hence sine for x and minus cosine for y: at -1 the
        // pixel read is (6, 14).
        const auto c = image.getPixelAt ((int) (side / 2 + track * std::sin (at)), (int) (side / 2 - track * std::cos (at)));
        return c.getRed() > 150 && c.getGreen() < 80;
    };
    // Position 0.5 is angle 0, so a unipolar arc from -2.4 to 0 covers -1.
    EXPECT_TRUE (redAt (0.5f, -1.0f));
    slider.getProperties().set ("bipolar", true);
    // A bipolar arc starts at the centre: at 0.5 it is empty on both sides, at 0.75 it runs from 0
    // to 1.2 and covers 1.
    EXPECT_FALSE (redAt (0.5f, -1.0f));
    EXPECT_FALSE (redAt (0.5f, 1.0f));
    EXPECT_TRUE (redAt (0.75f, 1.0f));
}

TEST (LookAndFeel, MenusAndMessageBoxesTakeTheLook)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    theme::Look look;
    juce::Component panel, opener;
    panel.setLookAndFeel (&look);
    // opener has no look of its own and finds the panel's through its parent.
    panel.addAndMakeVisible (opener);

    // A message box associated with a component inside the panel.
    std::unique_ptr<juce::AlertWindow> box (opener.getLookAndFeel().createAlertWindow (
        "Delete preset", "Select one of your own presets to delete it.", "OK", {}, {},
        juce::MessageBoxIconType::InfoIcon, 1, &opener));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (&box->getLookAndFeel(), &look);
    box.reset();

    // A dialog built by hand.
    juce::AlertWindow dialog ("Save preset", {}, juce::MessageBoxIconType::NoIcon);
    EXPECT_NE (&dialog.getLookAndFeel(), &look);
    theme::adoptLookOf (opener, dialog);
    EXPECT_EQ (&dialog.getLookAndFeel(), &look);
    dialog.setLookAndFeel (nullptr);

    // A popup menu: without help JUCE 7 would open it in the default look.
    const auto openMenuLook = [&] (bool routed) -> juce::LookAndFeel* {
        auto& desktop = juce::Desktop::getInstance();
        // showMenuAsync does not return the menu's window, so the new one is found as the desktop
        // component absent from this list. Taking the list anew on each call also rules out a
        // window still closing from the previous call.
        juce::Array<juce::Component*> before;
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            before.add (desktop.getComponent (i));
        juce::PopupMenu menu;
        menu.addItem (1, "GRAPHITE");
        if (routed)
            theme::withLookOf (opener, menu);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 100, 100, 10, 10 }));
        juce::LookAndFeel* found = nullptr;
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (! before.contains (desktop.getComponent (i)))
                found = &desktop.getComponent (i)->getLookAndFeel();
        juce::PopupMenu::dismissAllActiveMenus();
        return found;
    };
    EXPECT_EQ (openMenuLook (true), &look);
    const auto* unrouted = openMenuLook (false);
    // A null pointer also differs from &look, so without this check the next line would pass with
    // no menu found.
    ASSERT_NE (unrouted, nullptr);
    EXPECT_NE (unrouted, &look);

    panel.setLookAndFeel (nullptr);
}

// The icon of a message box sits whole inside the box, in the column left of the
// title and message, never cut off at the box's corner nor under the text.
TEST (LookAndFeel, AlertIconsLieInsideTheBoxClearOfTheText)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    SkinStateGuard guard;
    theme::skin = 0;
    theme::Look look;
    juce::Component panel, opener;
    panel.setLookAndFeel (&look);
    panel.addAndMakeVisible (opener);

    struct Case
    {
        juce::MessageBoxIconType icon;
        const char* title;
        const char* message;
        int buttons;
        bool (*isIcon) (juce::Colour);
        const char* picture;
    };
    // Grey and white text has nearly equal channels and matches neither test, while a pixel such
    // as (63, 208, 201) counts as cyan since 208 and 201 both exceed 93.
    const auto cyan = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 30 && c.getBlue() > c.getRed() + 30; };
    const auto red = [] (juce::Colour c) { return c.getRed() > c.getGreen() + 30 && c.getRed() > c.getBlue() + 30; };
    const Case cases[] = {
        { juce::MessageBoxIconType::QuestionIcon, "Delete preset", "Move \"Warm Stab\" to the Trash?", 2, cyan, "alert-question.png" },
        { juce::MessageBoxIconType::InfoIcon, "Marlock updates", "Marlock 1.0.2 is the latest version.", 1, cyan, "alert-info.png" },
        { juce::MessageBoxIconType::WarningIcon, "Marlock", "Something needs your attention.", 1, red, "alert-warning.png" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        std::unique_ptr<juce::AlertWindow> box (look.createAlertWindow (c.title, c.message, "OK", c.buttons > 1 ? "Cancel" : "", {},
                                                                        c.icon, c.buttons, &opener));
        ASSERT_NE (box, nullptr);
        const auto image = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
        testing_support::savePicture (image, c.picture);

        // The icon's pixels, and the text's (bright) pixels in the box's upper part,
        // where title and message lie.
        juce::Rectangle<int> icon, text;
        // Grows the bounding box: pixels (10, 12) and (14, 20) give x 10, y 12, 5 wide and 9 high.
        const auto add = [] (juce::Rectangle<int>& area, int x, int y) {
            area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
        };
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // The icon is tested first so that its bright pixels do not count as text. The
                // half-height limit keeps bright pixels lower down, such as button labels, out.
                if (c.isIcon (pixel))
                    add (icon, x, y);
                else if (luma (pixel) > 480 && y < image.getHeight() / 2)
                    add (text, x, y);
            }

        // An empty icon area has its right edge at 0 and would pass the comparison with the text.
        ASSERT_FALSE (icon.isEmpty());
        ASSERT_FALSE (text.isEmpty());
        EXPECT_GE (icon.getWidth(), 32) << icon.toString();
        EXPECT_NEAR (icon.getWidth(), icon.getHeight(), 2) << "cut off: " << icon.toString();
        EXPECT_TRUE (image.getBounds().reduced (6).contains (icon)) << icon.toString() << " in " << image.getBounds().toString();
        // getRight is one past the last column, so the strict comparison leaves at least one free
        // column between icon and text.
        EXPECT_LT (icon.getRight(), text.getX()) << "icon " << icon.toString() << ", text " << text.toString();
    }
    panel.setLookAndFeel (nullptr);
}
