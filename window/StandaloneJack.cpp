#include "window/StandaloneJack.h"

#include "window/JackMessages.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
const juce::String jackType { "JACK" };
}

StandaloneJack::StandaloneJack()
{
    jackmessages::silence();
    startTimer (10); // the host's window is made after the processor
}

StandaloneJack::~StandaloneJack()
{
    if (manager != nullptr)
        manager->removeChangeListener (this);
}

juce::String StandaloneJack::fallbackNote (const juce::XmlElement& savedSetup, juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    if (savedSetup.getStringAttribute ("deviceType") != jackType || (device != nullptr && device->getTypeName() == jackType))
        return {};

    // The framework lists JACK's devices from a client it opens on the server: none, no server.
    bool reached = false;
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == jackType)
            reached = ! type->getDeviceNames (false).isEmpty() || ! type->getDeviceNames (true).isEmpty();

    const auto why = reached ? "the saved JACK device \"" + savedSetup.getStringAttribute ("audioOutputDeviceName") + "\" cannot be opened"
                             : juce::String ("the JACK server cannot be reached");
    const auto instead = device != nullptr ? "playing through " + device->getTypeName() + " (" + device->getName() + ") instead"
                                           : juce::String ("no other audio device opened");
    return "Marlock: " + why + "; " + instead;
}

void StandaloneJack::timerCallback()
{
    auto* holder = juce::StandalonePluginHolder::getInstance();
    if (holder == nullptr)
        return;
    stopTimer();

    // The host has set up its devices by now, in its window's constructor.
    manager = &holder->deviceManager;
    manager->addChangeListener (this);
    if (holder->settings != nullptr)
        if (const auto saved = holder->settings->getXmlValue ("audioSetup"))
            if (const auto note = fallbackNote (*saved, *manager); note.isNotEmpty())
                juce::Logger::writeToLog (note);
    follow();
}

void StandaloneJack::changeListenerCallback (juce::ChangeBroadcaster*)
{
    follow();
}

// Set again at every change: the framework's JACK device sets a silent handler of its
// own as it opens.
void StandaloneJack::follow()
{
    if (manager->getCurrentAudioDeviceType() == jackType)
        jackmessages::toLog();
    else
        jackmessages::silence();
}
