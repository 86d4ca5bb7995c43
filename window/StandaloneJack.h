#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// The standalone app's side of JACK. From the moment this is made (with the processor,
// before the host first looks for devices) the JACK library is silent, so its failed
// attempts to reach a server say nothing while JACK is not what plays; once JACK is the
// chosen device type its messages go to juce::Logger, until another type is chosen. When
// the saved setup chose JACK and the host fell back to another device, one line says so.
//
// The library's handlers are the whole process's: made in the standalone app only, never
// in a host's process. Message thread. It finds the host's device manager once the host's
// window exists; the manager outlives the processor that owns this.
class StandaloneJack : private juce::ChangeListener,
                       private juce::Timer
{
public:
    StandaloneJack();
    ~StandaloneJack() override;

    // The line for a start whose saved setup (the host's "audioSetup") chose JACK while
    // `manager` plays through something else; empty when JACK plays or was not chosen.
    static juce::String fallbackNote (const juce::XmlElement& savedSetup, juce::AudioDeviceManager& manager);

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void follow();

    juce::AudioDeviceManager* manager = nullptr; // the host's, once found

    JUCE_DECLARE_NON_COPYABLE (StandaloneJack)
};
