#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/BareXServer.h"

// One JUCE initialisation for the whole run: processors, components and timers
// all expect a message manager.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    testing_support::prepareBareXServer();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
