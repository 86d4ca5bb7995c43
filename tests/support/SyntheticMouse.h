#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace testing_support
{
// A mouse event on `target` at `position` (the target's coordinates), pressed at
// `downAt`, with exactly the given buttons and keys held; on Linux a popup click is
// the right button only.
inline juce::MouseEvent syntheticMouse (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt,
                                        juce::ModifierKeys modifiers, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, downAt, now, clicks, position != downAt };
}

// The same, pressed where it is.
inline juce::MouseEvent syntheticMouse (juce::Component& target, juce::Point<float> position,
                                        juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    return syntheticMouse (target, position, position, modifiers);
}

// Left button down at `from`, moved through `moves`, released at the last point;
// `extra` adds keys (alt, shift...) for the whole gesture.
inline void drag (juce::Component& target, juce::Point<float> from, std::initializer_list<juce::Point<float>> moves,
                  juce::ModifierKeys extra = {})
{
    const auto held = extra.withFlags (juce::ModifierKeys::leftButtonModifier);
    target.mouseDown (syntheticMouse (target, from, from, held));
    auto at = from;
    for (auto p : moves)
    {
        at = p;
        target.mouseDrag (syntheticMouse (target, at, from, held));
    }
    target.mouseUp (syntheticMouse (target, at, from, held));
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
    target.mouseWheelMove (syntheticMouse (target, {}, {}, {}), details);
}
} // namespace testing_support
