#include "window/PluginEditor.h"

#include "engine/PluginProcessor.h"
#include "look/Look.h"
#include "look/Theme.h"
#include "presets/Settings.h"
#include "window/DisplayQueueWatch.h"
#include "window/SizeHints.h"

#include <cmath>

namespace
{
const juce::Identifier uiScaleId { "uiScale" };
const juce::Point<int> canvas { MarlockEditor::canvasWidth, MarlockEditor::canvasHeight };

// The setting's leading number; text without one, and anything not above 0, is the default.
float scaleFromSetting (const juce::String& text)
{
    const auto value = (float) text.getDoubleValue();
    return juce::jlimit (MarlockEditor::minScale, MarlockEditor::maxScale,
                         value > 0.0f ? value : MarlockEditor::defaultScale);
}

juce::Point<int> sizeOf (const juce::Component& c) { return { c.getWidth(), c.getHeight() }; }
} // namespace

MarlockEditor::MarlockEditor (MarlockProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), panel (p)
{
    // Input that an Xlib call of any of the app's windows takes in is handled at once.
    DisplayQueueWatch::watch();
    setOpaque (true);
    addAndMakeVisible (panel);
    panel.onScale = [this] (float s) { applyScale (s); };

    // Our corner resizer, message boxes and menus take the panel's look, not the default one.
    theme::adoptLookOf (panel, *this);
    setResizable (true, true);
    bounds.setFixedAspectRatio ((double) canvasWidth / (double) canvasHeight);
    bounds.setSizeLimits (sizeFor (minScale).x, sizeFor (minScale).y, sizeFor (maxScale).x, sizeFor (maxScale).y);
    setConstrainer (&bounds);

    const auto stored = scaleFromSetting (mlx::getSetting ("uiScale", "0.8"));
    // A restored processor state that carries a scale wins over the settings file.
    const auto& state = processor.apvts.state;
    const auto restored = state.hasProperty (uiScaleId) ? (float) (double) state[uiScaleId] : stored;
    applyScale (restored);
}

MarlockEditor::~MarlockEditor()
{
    sizehints::forget (hintedWindow);
    // The user's scale, not one a small display or a window manager brought it to.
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
    // The user's own request starts a new row.
    requests = 0;
    answered.reset();
    answeredPlace.reset();
    show (fittedToScreen());
}

void MarlockEditor::show (float shown)
{
    scale = shown;
    const juce::ScopedValueSetter<bool> ownChange (applying, true);
    const auto size = sizeFor (scale);
    setSize (size.x, size.y);
    fitPanel();

    if (const auto room = screenfit::room (*this))
    {
        // A window grown past the display's edge is moved back inside it.
        auto* window = getTopLevelComponent();
        const auto editorBounds = getScreenBounds();
        const auto inside = screenfit::keptInside (editorBounds, *room);
        if (inside != editorBounds)
            window->setTopLeftPosition (window->getScreenBounds().getPosition() + inside.getPosition() - editorBounds.getPosition());
    }
    tellWindowManager();
}

float MarlockEditor::fittedToScreen() const
{
    const auto room = screenfit::room (*this);
    return room ? screenfit::largestScale (asked, minScale, canvas, { room->getWidth(), room->getHeight() }) : asked;
}

juce::Point<int> MarlockEditor::sizeFor (float shown) const
{
    return { juce::roundToInt ((float) canvasWidth * shown), juce::roundToInt ((float) canvasHeight * shown) };
}

bool MarlockEditor::inWindow() const
{
    return screenfit::room (*this).has_value();
}

void MarlockEditor::windowChanged()
{
    const auto room = screenfit::room (*this);
    if (! room)
    {
        lastRoom.reset();
        place.reset();
        sizehints::forget (std::exchange (hintedWindow, nullptr));
        return;
    }
    followPlace();
    tellWindowManager();
    // A window moved on its display has nothing new to fit; one shown for the first time,
    // moved to another display, or whose display changed its work area has.
    if (room == lastRoom)
        return;
    const bool first = ! lastRoom.has_value();
    lastRoom = room;
    const auto fitted = fittedToScreen();
    if (sizeOf (*this) != sizeFor (fitted) && (first || mayAskForSize()))
    {
        if (! first)
            askedForSize();
        show (fitted);
    }
    else
    {
        fitPanel();
    }
}

void MarlockEditor::tellWindowManager()
{
    auto* window = getTopLevelComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    const auto room = screenfit::room (*this);
    if (peer == nullptr || ! room)
        return;

    // The corner and the window manager's resize stop at the display's edge: the largest
    // size from where the editor lies now, and never below the size it has.
    const auto here = getScreenBounds().getPosition();
    const auto toEdge = juce::Point<int> (room->getRight(), room->getBottom()) - here;
    const auto reach = sizeFor (screenfit::largestScale (maxScale, minScale, canvas, toEdge));
    const auto largest = juce::Point<int> (juce::jmax (reach.x, getWidth()), juce::jmax (reach.y, getHeight()));
    if (bounds.getMaximumWidth() != largest.x || bounds.getMaximumHeight() != largest.y)
        bounds.setSizeLimits (sizeFor (minScale).x, sizeFor (minScale).y, largest.x, largest.y);

    const auto frame = sizeOf (*window) - sizeOf (*this);
    if (peer->getNativeHandle() != hintedWindow)
        sizehints::forget (std::exchange (hintedWindow, peer->getNativeHandle()));
    sizehints::tell (*peer, { frame, frame + sizeFor (minScale), frame + largest, canvas });
}

void MarlockEditor::resized()
{
    if (! applying)
        followWindow();
    fitPanel();
}

void MarlockEditor::followWindow()
{
    if (! inWindow())
    {
        // Outside a window of ours (a host's, or none) every size is the host's and followed;
        // the constrainer keeps the height in ratio.
        scale = asked = juce::jlimit (minScale, maxScale, (float) getWidth() / (float) canvasWidth);
        storeScale();
        return;
    }

    const auto size = sizeOf (*this);
    switch (whoChanged())
    {
        case Maker::user:
            // The size the user made is theirs, and kept for the next start.
            asked = juce::jlimit (minScale, maxScale, screenfit::scaleInside (size, canvas, maxScale));
            storeScale();
            requests = 0;
            answered.reset();
            answeredPlace.reset();
            break;
        case Maker::windowManager:
            break;
        case Maker::unknown:
            // Asked for again once; a window manager that answers with the same size again holds it.
            if (size != sizeFor (fittedToScreen()) && answered != size && mayAskForSize())
            {
                answered = size;
                askAgainLater();
            }
            break;
    }
}

void MarlockEditor::followPlace()
{
    // A place that goes with a late answer's size is that answer's: the window goes back
    // where it lay before, with the asked size.
    auto* window = getTopLevelComponent();
    auto* peer = getPeer();
    if (askPending || peer == nullptr)
        return;
    const auto at = window->getScreenBounds().getPosition();
    // A place the framework asked for is ours; one the user moved the window to, or the
    // window manager holds, is theirs. Any other (a place read as the window manager
    // framed the window, a late answer) is asked back once, and taken when it comes again.
    const auto asked = sizehints::placeAskedFor (*peer);
    if (place && at != *place && asked && at != *asked && whoChanged() == Maker::unknown && answeredPlace != at && mayAskForSize())
    {
        answeredPlace = at;
        askAgainLater();
        return;
    }
    place = at;
}

MarlockEditor::Maker MarlockEditor::whoChanged() const
{
    if (auto* peer = getPeer(); peer != nullptr && sizehints::heldByWindowManager (*peer))
        return Maker::windowManager;
    // Our own resizers drag with the framework's mouse; a window manager's resize leaves the
    // framework's mouse alone, and holds a button or the keyboard as the user drags or keys it.
    if (juce::Desktop::getInstance().getNumDraggingMouseSources() > 0
        || juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown()
        || DisplayQueueWatch::changedInAnotherClientsGrab())
        return Maker::user;
    return Maker::unknown;
}

bool MarlockEditor::mayAskForSize()
{
    // A row of requests ends after a quiet while: a window manager's answers come at once.
    constexpr int maxInARow = 8;
    constexpr juce::uint32 rowEndsAfterMs = 2000;
    if (juce::Time::getMillisecondCounter() - lastRequest > rowEndsAfterMs)
    {
        requests = 0;
        answered.reset();
        answeredPlace.reset();
    }
    return requests < maxInARow;
}

void MarlockEditor::askedForSize()
{
    ++requests;
    lastRequest = juce::Time::getMillisecondCounter();
}

void MarlockEditor::askAgainLater()
{
    if (askPending)
        return;
    askPending = true;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MarlockEditor> (this)] {
        if (safe == nullptr)
            return;
        safe->askPending = false;
        const auto fitted = safe->fittedToScreen();
        auto* window = safe->getTopLevelComponent();
        const bool sized = sizeOf (*safe) == safe->sizeFor (fitted);
        const bool placed = ! safe->place || window->getScreenBounds().getPosition() == *safe->place;
        if (sized && placed)
            return;
        safe->askedForSize();
        if (! placed)
            window->setTopLeftPosition (*safe->place);
        if (! sized)
            safe->show (fitted);
    });
}

void MarlockEditor::storeScale()
{
    processor.apvts.state.setProperty (uiScaleId, (double) asked, nullptr);
}

void MarlockEditor::fitPanel()
{
    const auto size = sizeOf (*this);
    if (inWindow())
    {
        const auto fitted = fittedToScreen();
        if (size == sizeFor (fitted))
            scale = fitted;
        else if (size != sizeFor (scale))
            scale = screenfit::scaleInside (size, canvas, maxScale);
    }
    // Outside a window the host sizes the editor in the panel's shape.
    const auto offset = inWindow() ? screenfit::centredOffset (size, canvas, scale) : juce::Point<int>();
    panel.setTransform (juce::AffineTransform::scale (scale).translated ((float) offset.x, (float) offset.y));
    panel.setBounds (0, 0, canvasWidth, canvasHeight);
}

void MarlockEditor::paint (juce::Graphics& g)
{
    // Around a panel that does not fill the window, one plain colour.
    g.excludeClipRegion (panel.getBoundsInParent());
    g.fillAll (theme::field);
}
