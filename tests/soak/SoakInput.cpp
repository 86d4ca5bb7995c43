/*
 * Turns the text steps of an action into xdotool runs and sleeps, in two passes: the first
 * translates each step, the second carries them out in order. Nothing is sent during the first
 * pass, so giving up there leaves the pointer and the app untouched. A step whose verb is not
 * known is passed over.
 */
#include "soak/SoakInput.h"

#include "smoke/XWindows.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace soak
{
bool xdotool (const juce::StringArray& args)
{
    std::vector<std::string> words;
    for (const auto& a : args)
        words.push_back (a.toStdString());
    return xwindows::xdotool (words);
}

Outcome perform (const Action& action, const Placement& where)
{
    // Every step as xdotool arguments, positions worked out first: an action that would
    // leave the screen is not begun.
    std::vector<juce::StringArray> commands;
    for (const auto& step : action.steps)
    {
        const auto words = juce::StringArray::fromTokens (step, " ", "");
        const auto& verb = words[0];
        if (verb == "move")
        {
            const juce::Point<float> canvas (words[1].getFloatValue(), words[2].getFloatValue());
            // The first two numbers are canvas units and are scaled, the optional last two are
            // screen pixels and are not; when absent they read as 0. With the origin at (104, 130)
            // and a scale of 0.5, "move 700.0 450.0 0 33" gives (454, 388).
            const auto p = where.canvasOrigin + (canvas * where.scale).roundToInt()
                           + juce::Point<int> (words[3].getIntValue(), words[4].getIntValue());
            if (! where.screen.contains (p))
                return Outcome::offScreen;
            commands.push_back ({ "mousemove", juce::String (p.x), juce::String (p.y) });
        }
        else if (verb == "nudge")
            commands.push_back ({ "mousemove_relative", "--", words[1], words[2] });
        else if (verb == "click")
            commands.push_back ({ "click", words[1] });
        else if (verb == "dbl")
            commands.push_back ({ "click", "--repeat", "2", "--delay", "60", words[1] });
        else if (verb == "down")
            commands.push_back ({ "mousedown", words[1] });
        else if (verb == "up")
            commands.push_back ({ "mouseup", words[1] });
        else if (verb == "key")
            commands.push_back ({ "key", words[1] });
        else if (verb == "type")
            commands.push_back ({ "type", "--delay", "15", step.fromFirstOccurrenceOf ("type ", false, false) });
        else if (verb == "wait")
            commands.push_back ({ "wait", words[1] });
    }

    // The run goes on after a refused step: an `up` later in the action must still release the
    // button that a `down` pressed.
    bool ok = true;
    for (const auto& c : commands)
    {
        if (c[0] == "wait")
            std::this_thread::sleep_for (std::chrono::milliseconds (c[1].getIntValue()));
        else
            ok = xdotool (c) && ok;
    }
    return ok ? Outcome::done : Outcome::failed;
}
} // namespace soak
