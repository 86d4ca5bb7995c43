// The standalone's Audio/MIDI settings offer JACK beside ALSA; JACK chosen there plays
// through the server and is what the saved setup reopens.
#include "support/JackServer.h"
#include "support/MessagePump.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace
{
std::string typeNames (juce::AudioDeviceManager& manager)
{
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());
    return names.joinIntoString (", ").toStdString();
}

// The settings dialog's list of device types (shown only when there is a choice).
juce::ComboBox* deviceTypeList (juce::Component& selector)
{
    for (auto* child : selector.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            for (int i = 0; i < box->getNumItems(); ++i)
                if (box->getItemText (i) == "ALSA")
                    return box;
    return nullptr;
}

std::string itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items.joinIntoString (", ").toStdString();
}

// A name no JACK server has, so a scan never reaches a user's own server.
struct NoJackServer
{
    NoJackServer() { setenv ("JACK_DEFAULT_SERVER", ("marlock-test-none-" + std::to_string (getpid())).c_str(), 1); }
    ~NoJackServer() { unsetenv ("JACK_DEFAULT_SERVER"); }
};

struct BlockCounter : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numOutputs; ++i)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);
        ++blocks;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::atomic<int> blocks { 0 };
};
} // namespace

TEST (AudioDeviceTypes, TheSettingsDialogOffersJackBesideAlsa)
{
    const NoJackServer none;
    juce::AudioDeviceManager manager;
    EXPECT_EQ (typeNames (manager), "ALSA, JACK");

    // As the standalone's dialog builds it: no inputs, up to two outputs, MIDI in and out.
    juce::AudioDeviceSelectorComponent selector (manager, 0, 0, 1, 2, true, true, true, false);
    auto* list = deviceTypeList (selector);
    ASSERT_NE (list, nullptr) << "the dialog offers no choice of device type";
    EXPECT_EQ (itemsOf (*list), "ALSA, JACK");
}

TEST (AudioDeviceTypes, JackChosenInTheDialogPlaysThroughTheServerAndIsReopenedFromTheSavedSetup)
{
    testing_support::JackServer server;
    if (! server.running())
        GTEST_SKIP() << "no JACK server: " << server.problem();

    std::unique_ptr<juce::XmlElement> saved;
    {
        juce::AudioDeviceManager manager;
        const auto alsa = juce::parseXML ("<DEVICESETUP deviceType=\"ALSA\"/>");
        manager.initialise (0, 2, alsa.get(), false);
        ASSERT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");
        BlockCounter counter;
        manager.addAudioCallback (&counter);

        juce::AudioDeviceSelectorComponent selector (manager, 0, 0, 1, 2, true, true, true, false);
        auto* list = deviceTypeList (selector);
        ASSERT_NE (list, nullptr);
        int jack = 0;
        while (jack < list->getNumItems() && list->getItemText (jack) != "JACK")
            ++jack;
        ASSERT_LT (jack, list->getNumItems()) << "JACK is not offered";
        list->setSelectedItemIndex (jack, juce::sendNotificationSync);

        EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
        auto* device = manager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << "JACK was chosen but no device opened";
        EXPECT_EQ (device->getName(), "system");
        EXPECT_EQ (device->getCurrentSampleRate(), (double) server.sampleRate);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), server.blockSize);
        // Both outputs wired to the server's playback ports; a connection shows in the
        // server's graph from its next cycle, and the device then hears of it.
        EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return device->getActiveOutputChannels().countNumberOfSetBits() == 2; }, 30000))
            << device->getActiveOutputChannels().toString (2) << " of the outputs are wired";
        EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return counter.blocks.load() >= 10; }, 30000))
            << "the server called " << counter.blocks.load() << " blocks";

        saved = manager.createStateXml();
        manager.removeAudioCallback (&counter);
    }
    ASSERT_NE (saved, nullptr) << "a chosen device type leaves no setup to save";
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), "system");

    // What the standalone does with its saved setup when it starts again.
    juce::AudioDeviceManager reopened;
    EXPECT_EQ (reopened.initialise (0, 2, saved.get(), true), "");
    EXPECT_EQ (reopened.getCurrentAudioDeviceType(), "JACK");
    BlockCounter counter;
    reopened.addAudioCallback (&counter);
    ASSERT_NE (reopened.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (reopened.getCurrentAudioDevice()->getName(), "system");
    EXPECT_TRUE (testing_support::pumpMessagesUntil ([&] { return counter.blocks.load() >= 10; }, 30000))
        << "the server called " << counter.blocks.load() << " blocks";
    reopened.removeAudioCallback (&counter);
}
