#pragma once

#include "soak/SoakAnswer.h"

#include <juce_core/juce_core.h>

// The answer probes of a run: how long each waited for the app, and how often its offer
// was made again. An offer made again ends a wait that an idle app would otherwise have
// stretched, so both are counted, reported at the end, and a long wait fails the run.
namespace soak
{
class AnswerWaits
{
public:
    // Longer than any honest pause of the instrumented app on a busy machine.
    static constexpr int longestAllowedMs = 10000;

    // Takes one answered probe; what it shows wrong (a wait past the limit), or empty.
    juce::String add (const Answer&);

    int probes() const { return count; }
    int offersAgain() const { return again; }
    int longestMs() const { return longest; }

    // "<n> answer probes; offers made again: <r> (in <p> probes); longest wait <w> s"
    juce::String summary() const;

    // "after <w> s", and how often its offer was made again when it was.
    static juce::String describe (const Answer&);

private:
    int count = 0, again = 0, probesAgain = 0, longest = 0;
};
} // namespace soak
