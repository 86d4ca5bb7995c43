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
    mlx::saveSettings ({ { "uiScale", juce::String (scale, 3) } });
    // The look belongs to the panel, which goes before the base class and its resizer.
    setLookAndFeel (nullptr);
}

void MarlockEditor::applyScale (float newScale)
{
    if (! std::isfinite (newScale))
        newScale = defaultScale;
    scale = juce::jlimit (minScale, maxScale, newScale);
    // In a window, never larger than the user area of the display it is on.
    const auto room = screenfit::room (*this);
    if (room)
        scale = screenfit::largestScale (scale, minScale, { canvasWidth, canvasHeight }, { room->getWidth(), room->getHeight() });
    storeScale();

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
    const auto fit = screenfit::largestScale (maxScale, minScale, { canvasWidth, canvasHeight }, { room->getWidth(), room->getHeight() });
    if (scale > fit + 0.0005f)
        applyScale (fit);
    else
        limitSize();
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
        // The user or the host resized the window; the constrainer keeps the height in ratio.
        scale = juce::jlimit (minScale, maxScale, (float) getWidth() / (float) canvasWidth);
        storeScale();
    }
    fitPanel();
}

void MarlockEditor::storeScale()
{
    processor.apvts.state.setProperty (uiScaleId, (double) scale, nullptr);
}

void MarlockEditor::fitPanel()
{
    panel.setTransform (juce::AffineTransform::scale (scale));
    panel.setBounds (0, 0, canvasWidth, canvasHeight);
}
