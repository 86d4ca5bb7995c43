#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/BareXServer.h"
#include "support/UpdateServer.h"
#include "updates/SharedChecker.h"

// One JUCE initialisation for the whole run: processors, components and timers
// all expect a message manager.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    testing_support::prepareBareXServer();
    testing_support::ignoreXErrorsAsTheAppDoes();
    juce::ScopedJuceInitialiser_GUI juce;

    // Every window asks for updates a few seconds after it opens: in tests it asks a
    // loopback port where nothing listens, never the network. Tests of the check
    // aim the shared checker at the local update server instead.
    juce::SharedResourcePointer<mlx::updates::SharedChecker> updates;
    updates->use (std::make_unique<mlx::updates::Checker> (
        mlx::updates::Endpoint { testing_support::unreachableUrl(), true }));

    return RUN_ALL_TESTS();
}
