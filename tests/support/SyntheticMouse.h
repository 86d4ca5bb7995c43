#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace testing_support
{
// A mouse event on `target` at `at`, pressed at `downAt`, with exactly the modifier
// flags given (never the real keyboard's or mouse's).
inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> at, juce::Point<float> downAt,
                                    juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &target, &target, now, downAt, now, clicks, at != downAt };
}

// Left button down at `from`, moved through `moves`, released at the last point;
// `extra` adds keys (alt, shift...) for the whole gesture.
inline void drag (juce::Component& target, juce::Point<float> from, std::initializer_list<juce::Point<float>> moves,
                  juce::ModifierKeys extra = {})
{
    const auto held = extra.withFlags (juce::ModifierKeys::leftButtonModifier);
    target.mouseDown (mouseEvent (target, from, from, held));
    auto at = from;
    for (auto p : moves)
    {
        at = p;
        target.mouseDrag (mouseEvent (target, at, from, held));
    }
    target.mouseUp (mouseEvent (target, at, from, held));
}

inline void click (juce::Component& target, juce::Point<float> at, juce::ModifierKeys extra = {})
{
    drag (target, at, {}, extra);
}

inline void wheel (juce::Component& target, float deltaY, bool smooth, bool reversed = false)
{
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = reversed;
    details.isSmooth = smooth;
    details.isInertial = false;
    target.mouseWheelMove (mouseEvent (target, {}, {}, {}), details);
}
} // namespace testing_support
