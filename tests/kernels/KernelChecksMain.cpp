#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The comparisons of the kernel copies on their own: the sanitizer build runs them with
// every run of the tests, as a program far smaller than the whole suite.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
