#include "window/PluginEditor.h"

#include "engine/PluginProcessor.h"
#include "look/Look.h"
#include "presets/Settings.h"
#include "window/DisplayQueueWatch.h"

#include <cmath>

namespace
{
const juce::Identifier uiScaleId { "uiScale" };

// The setting's leading number; text without one, and anything not above 0, is the default.
float scaleFromSetting (const juce::String& text)
{
    const auto value = (float) text.getDoubleValue();
    return juce::jlimit (MarlockEditor::minScale, MarlockEditor::maxScale,
                         value > 0.0f ? value : MarlockEditor::defaultScale);
}
} // namespace

MarlockEditor::MarlockEditor (MarlockProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), panel (p)
{
    // Input that an Xlib call of any of the app's windows takes in is handled at once.
    DisplayQueueWatch::watch();
    addAndMakeVisible (panel);
    panel.onScale = [this] (float s) { applyScale (s); };

    // Our corner resizer, message boxes and menus take the panel's look, not the default one.
    theme::adoptLookOf (panel, *this);
    setResizable (true, true);

    const auto stored = scaleFromSetting (mlx::getSetting ("uiScale", "0.8"));
    // A restored processor state that carries a scale wins over the settings file.
    const auto& state = processor.apvts.state;
    const auto restored = state.hasProperty (uiScaleId) ? (float) (double) state[uiScaleId] : stored;
    applyScale (restored);
}

MarlockEditor::~MarlockEditor()
{
    // The user's scale, not one a small display brought it down to.
    mlx::saveSettings ({ { "uiScale", juce::String (asked, 3) } });
    // The look belongs to the panel, which goes before the base class and its resizer.
    setLookAndFeel (nullptr);
}

void MarlockEditor::applyScale (float newScale)
{
    if (! std::isfinite (newScale))
        newScale = defaultScale;
    asked = juce::jlimit (minScale, maxScale, newScale);
    storeScale();
    retakes = 0;
    // In a window, never larger than the user area of the display it is on.
    const auto room = screenfit::room (*this);
    show (room ? screenfit::largestScale (asked, minScale, { canvasWidth, canvasHeight }, { room->getWidth(), room->getHeight() })
               : asked);
}

void MarlockEditor::show (float shown)
{
    scale = shown;
    const auto room = screenfit::room (*this);

    const juce::ScopedValueSetter<bool> ownChange (applying, true);
    if (auto* bounds = getConstrainer())
        bounds->setFixedAspectRatio ((double) canvasWidth / (double) canvasHeight);
    const auto largest = room ? scale : maxScale;
    setResizeLimits (juce::roundToInt (canvasWidth * minScale), juce::roundToInt (canvasHeight * minScale),
                     juce::roundToInt ((float) canvasWidth * largest), juce::roundToInt ((float) canvasHeight * largest));
    setSize (juce::roundToInt ((float) canvasWidth * scale), juce::roundToInt ((float) canvasHeight * scale));
    fitPanel();

    if (room)
    {
        // A window grown past the display's edge is moved back inside it.
        auto* window = getTopLevelComponent();
        const auto frame = window->getScreenBounds();
        const auto editorBounds = getScreenBounds();
        const auto inside = screenfit::keptInside (editorBounds, *room);
        if (inside != editorBounds)
            window->setTopLeftPosition (frame.getPosition() + inside.getPosition() - editorBounds.getPosition());
        limitSize();
    }
}

void MarlockEditor::fitToScreen()
{
    const auto room = screenfit::room (*this);
    if (! room)
        return;
    const auto fit = screenfit::largestScale (asked, minScale, { canvasWidth, canvasHeight }, { room->getWidth(), room->getHeight() });
    const bool sized = getWidth() == juce::roundToInt ((float) canvasWidth * fit) && getHeight() == juce::roundToInt ((float) canvasHeight * fit);
    if (sized && std::abs (scale - fit) < 0.0005f)
        limitSize();
    else
        show (fit);
}

void MarlockEditor::limitSize()
{
    const auto room = screenfit::room (*this);
    if (! room)
        return;
    // The corner stops at the display's edge: the largest size from where the editor lies now.
    const auto here = getScreenBounds().getPosition();
    const auto toEdge = juce::Point<int> (room->getRight(), room->getBottom()) - here;
    const auto largest = juce::jmax (scale, screenfit::largestScale (maxScale, minScale, { canvasWidth, canvasHeight }, toEdge));
    const auto widest = juce::roundToInt ((float) canvasWidth * largest), tallest = juce::roundToInt ((float) canvasHeight * largest);
    // Setting the limits makes the corner afresh: only when they change (a window being moved asks often).
    if (auto* bounds = getConstrainer(); bounds != nullptr && bounds->getMaximumWidth() == widest && bounds->getMaximumHeight() == tallest)
        return;
    const juce::ScopedValueSetter<bool> ownChange (applying, true);
    setResizeLimits (juce::roundToInt (canvasWidth * minScale), juce::roundToInt (canvasHeight * minScale), widest, tallest);
}

void MarlockEditor::resized()
{
    if (! applying)
    {
        // Outside a window of ours (a host's, or none) every size is the host's and followed.
        // In one, a size the user did not make (a window manager's late answer to an earlier
        // request, the limits applied to the window's first size) is no scale of theirs.
        const bool inWindow = screenfit::room (*this).has_value();
        const bool users = inWindow && userIsResizing();
        if (inWindow && ! users && mayTakeAskedSizeAgain())
        {
            takeAskedSizeAgain();
        }
        else
        {
            // The constrainer keeps the height in ratio. A window manager that keeps insisting
            // has its size shown, and the user's scale is kept for a later start.
            scale = juce::jlimit (minScale, maxScale, (float) getWidth() / (float) canvasWidth);
            if (users || ! inWindow)
            {
                asked = scale;
                storeScale();
                retakes = 0;
            }
        }
    }
    fitPanel();
}

bool MarlockEditor::userIsResizing()
{
    if (juce::Desktop::getInstance().getNumDraggingMouseSources() > 0)
        return true;
    // A window manager's own resize leaves the framework's mouse alone; the pointer shows it.
    return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
}

bool MarlockEditor::mayTakeAskedSizeAgain()
{
    // A row of them ends after a quiet while: a window manager's late answers come at once.
    constexpr int maxInARow = 8;
    constexpr juce::uint32 rowEndsAfterMs = 2000;
    if (juce::Time::getMillisecondCounter() - lastRetake > rowEndsAfterMs)
        retakes = 0;
    return retakes < maxInARow;
}

void MarlockEditor::takeAskedSizeAgain()
{
    if (retakePending)
        return;
    retakePending = true;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MarlockEditor> (this)] {
        if (safe == nullptr)
            return;
        safe->retakePending = false;
        ++safe->retakes;
        safe->lastRetake = juce::Time::getMillisecondCounter();
        safe->fitToScreen();
    });
}

void MarlockEditor::storeScale()
{
    processor.apvts.state.setProperty (uiScaleId, (double) asked, nullptr);
}

void MarlockEditor::fitPanel()
{
    panel.setTransform (juce::AffineTransform::scale (scale));
    panel.setBounds (0, 0, canvasWidth, canvasHeight);
}
