#pragma once

// The few JUCE 9 calls the instrument uses, written for JUCE 7.0.5.
// Delete this header, and use the JUCE 9 names directly, on an upgrade.

#include <juce_gui_basics/juce_gui_basics.h>

namespace compat
{
// JUCE 9: juce::FontOptions (typeface).withHeight (height)
inline juce::Font fontOptions (juce::Typeface::Ptr typeface, float height)
{
    return (typeface != nullptr ? juce::Font (typeface) : juce::Font()).withHeight (height);
}

// JUCE 9: juce::GlyphArrangement::getStringBounds (font, text)
inline juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true);
}

inline float stringWidth (const juce::Font& font, const juce::String& text)
{
    return stringBounds (font, text).getWidth();
}

// JUCE 9: juce::JSON::toString (v, juce::JSON::FormatOptions{}.withSpacing (None).withMaxDecimalPlaces (d))
inline juce::String jsonOneLine (const juce::var& v, int maxDecimalPlaces = 15)
{
    return juce::JSON::toString (v, true, maxDecimalPlaces);
}

// JUCE 9: juce::AlertWindow::showScopedAsync (MessageBoxOptions::makeOptionsOk (...), callback)
inline void showMessageAsync (juce::MessageBoxIconType icon, const juce::String& title,
                              const juce::String& message, juce::Component* associated = nullptr,
                              std::function<void()> onClose = nullptr)
{
    juce::AlertWindow::showMessageBoxAsync (icon, title, message, {}, associated,
                                            onClose ? juce::ModalCallbackFunction::create ([onClose] (int) { onClose(); })
                                                    : nullptr);
}

// JUCE 9: juce::ScopedMessageBox. The message box it holds closes when it goes.
class ScopedMessageBox
{
public:
    ScopedMessageBox() = default;
    explicit ScopedMessageBox (juce::Component* shownBox) : box (shownBox) {}
    ScopedMessageBox (ScopedMessageBox&& other) noexcept : box (other.box) { other.box = nullptr; }
    ScopedMessageBox& operator= (ScopedMessageBox&& other) noexcept
    {
        if (this != &other)
        {
            close();
            box = other.box;
            other.box = nullptr;
        }
        return *this;
    }
    ~ScopedMessageBox() { close(); }

    void close()
    {
        // The modal manager hears of the deletion and forgets the box.
        delete box.getComponent();
        box = nullptr;
    }

private:
    juce::Component::SafePointer<juce::Component> box;

    JUCE_DECLARE_NON_COPYABLE (ScopedMessageBox)
};

// JUCE 9: juce::AlertWindow::showScopedAsync (MessageBoxOptions::makeOptionsOk (icon, title, message, {}, associated), nullptr)
inline ScopedMessageBox showScopedMessageAsync (juce::MessageBoxIconType icon, const juce::String& title,
                                                const juce::String& message, juce::Component* associated)
{
    auto& look = associated != nullptr ? associated->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    auto* box = look.createAlertWindow (title, message, TRANS ("OK"), {}, {}, icon, 1, associated);
    if (box == nullptr)
        return {};
    box->enterModalState (true, nullptr, true);
    return ScopedMessageBox (box);
}

// JUCE 9: juce::AlertWindow::showScopedAsync (MessageBoxOptions::makeOptionsOkCancel (...), callback)
inline void showOkCancelAsync (juce::MessageBoxIconType icon, const juce::String& title,
                               const juce::String& message, const juce::String& okText,
                               const juce::String& cancelText, juce::Component* associated,
                               std::function<void (bool ok)> onResult)
{
    juce::AlertWindow::showOkCancelBox (icon, title, message, okText, cancelText, associated,
                                        juce::ModalCallbackFunction::create ([onResult] (int r) {
                                            if (onResult)
                                                onResult (r != 0);
                                        }));
}
} // namespace compat
