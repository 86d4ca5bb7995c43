/*
 * Sets up and checks fuzz runs: startOnce brings up JUCE and a temporary data folder, which
 * sandbox hands back, while require and isLegal judge results. Before startOnce has run, sandbox
 * returns an empty File.
 */
#include "FuzzSupport.h"

#include "core/Params.h"
#include "presets/DataFolder.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzzsupport
{
namespace
{
juce::File& folder()
{
    static juce::File f;
    return f;
}
} // namespace

void startOnce()
{
    static const bool started = [] {
        // Never deleted, so JUCE is not shut down among the static destructors at exit.
        static auto* const juceRunning = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juceRunning);
        folder() = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("marlock-fuzz", "", false);
        folder().createDirectory();
        mlx::setDataFolderForTests (folder());
        return true;
    }();
    juce::ignoreUnused (started);
}

juce::File sandbox()
{
    return folder();
}

void require (bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf (stderr, "broken promise: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

bool isLegal (int paramIndex, float value)
{
    // The tolerance is relative above 1: 20000 may move by 20, 0.5 by 0.001.
    return std::isfinite (value)
           && std::abs (mlx::legalValue (paramIndex, value) - value) <= 1.0e-3f * std::max (1.0f, std::abs (value));
}
} // namespace fuzzsupport
