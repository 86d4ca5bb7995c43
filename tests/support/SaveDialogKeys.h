#pragma once

#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <typeinfo>

namespace testing_support
{
// Whether `window` holds the keyboard: its window has the X server's input focus and the
// framework's focus is inside it. Other test programs share the X server, and each window
// they open or focus takes the input focus; when one has, the window is focused again, as
// a window manager or a click on it would, and it gives the focus where it gives it then
// (to the component that had it when the window lost it). False when it never gets it.
inline bool holdsTheKeyboard (juce::Component& window, int timeoutMs = 20000)
{
    return pumpMessagesUntil ([&window] {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return false;
        if (! peer->isFocused())
        {
            peer->grabFocus();
            return false;
        }
        // The peer passes the news on only when the window still has the input focus as it
        // reads it; another program may have taken it again by then.
        if (! window.hasKeyboardFocus (true))
            peer->handleFocusGain();
        return window.hasKeyboardFocus (true);
    }, timeoutMs);
}

// The modal box open now, once its window holds the keyboard; null when no box is open or
// it never gets the keyboard.
inline juce::AlertWindow* modalBoxWithKeyboard (int timeoutMs = 20000)
{
    auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    if (box == nullptr)
        return nullptr;
    // What the box posted as it opened runs before any key can reach it.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
    return holdsTheKeyboard (*box, timeoutMs) ? box : nullptr;
}

// A key as the window's peer hands it on: to the focused component, then to its parents
// in turn, Tab moving the focus when none of them took the key.
inline bool press (juce::Component& window, const juce::KeyPress& key)
{
    auto* peer = window.getPeer();
    return peer != nullptr && peer->handleKeyPress (key);
}

// Each character of `text` as one key press, with the key code the X peer gives a character.
inline void type (juce::Component& window, const juce::String& text)
{
    for (const auto c : text)
        press (window, juce::KeyPress ((int) c, juce::CharacterFunctions::isUpperCase (c) ? juce::ModifierKeys::shiftModifier
                                                                                          : juce::ModifierKeys::noModifiers,
                                       c));
}

// What has the keyboard, for a message when it is not what was expected.
inline juce::String focusedOne()
{
    auto* c = juce::Component::getCurrentlyFocusedComponent();
    if (c == nullptr)
        return "nothing";
    if (auto* button = dynamic_cast<juce::Button*> (c))
        return "the button " + button->getButtonText();
    return juce::String (typeid (*c).name()) + " \"" + c->getName() + "\"";
}

// Tab in `window`, as the X server hands a key only to the window holding its input focus.
// The framework moves the focus only within a window that holds the input focus
// (Component::takeKeyboardFocus asks the server after taking it): when another program took
// it during the key, and the focus stayed where it was, the window is focused again and Tab
// pressed again. True when a Tab was handled.
inline bool pressTab (juce::Component& window)
{
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        if (! holdsTheKeyboard (window))
            return false;
        auto* before = juce::Component::getCurrentlyFocusedComponent();
        const bool handled = press (window, juce::KeyPress (juce::KeyPress::tabKey));
        auto* peer = window.getPeer();
        if (juce::Component::getCurrentlyFocusedComponent() != before || peer == nullptr || peer->isFocused())
            return handled;
    }
    return false;
}

// Opens the save dialog with `open` and walks it from the keyboard alone: the name field
// has the keyboard with the proposed name selected, typing `typed` replaces it, and Tab
// goes to the category box, SAVE, CANCEL and back to the name. Returns the dialog, still
// open; null when none got the keyboard.
inline juce::AlertWindow* saveDialogTypedInto (const std::function<void()>& open, const juce::String& proposed,
                                               const juce::String& typed)
{
    open();
    auto* box = modalBoxWithKeyboard();
    EXPECT_NE (box, nullptr) << "no dialog got the keyboard";
    if (box == nullptr)
        return nullptr;
    EXPECT_EQ (box->getName(), "Save preset");
    auto* name = box->getTextEditor ("name");
    EXPECT_TRUE (name->hasKeyboardFocus (false)) << "the keyboard is with " << focusedOne();
    EXPECT_EQ (name->getHighlightedText(), proposed);

    type (*box, typed);
    EXPECT_EQ (name->getText(), typed);

    juce::Component* tabOrder[] = { box->getComboBoxComponent ("category"), nullptr, nullptr, name };
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            tabOrder[button->getButtonText() == "SAVE" ? 1 : 2] = button;
    for (auto* next : tabOrder)
    {
        EXPECT_TRUE (pressTab (*box));
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), next) << "Tab gave the keyboard to " << focusedOne();
    }
    EXPECT_EQ (name->getText(), typed);
    return box;
}
} // namespace testing_support
