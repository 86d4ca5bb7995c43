#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
// A mouse event on `target` at `position` (the target's coordinates) with exactly
// the given buttons and keys held; on Linux a popup click is the right button only.
inline juce::MouseEvent syntheticMouse (juce::Component& target, juce::Point<float> position,
                                        juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, 1, false };
}
} // namespace testing_support
