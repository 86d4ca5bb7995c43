#pragma once

// What the built app left in a home of a test's own: the instrument's settings and the
// processor state that the standalone host keeps.
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace savedfiles
{
// The instrument's own settings file, wherever the data folder resolved under the home.
inline juce::File instrumentSettings (const juce::File& home)
{
    for (const auto& f : home.findChildFiles (juce::File::findFiles, true, "Settings.xml"))
        if (f.getParentDirectory().getFileName() == "Marlock" && f.getParentDirectory().getParentDirectory().getFileName() == "Tarnwick")
            return f;
    return {};
}

inline juce::String savedScale (const juce::File& home)
{
    const auto xml = juce::parseXML (instrumentSettings (home));
    return xml != nullptr ? xml->getStringAttribute ("uiScale") : juce::String();
}

// The processor state the host saved as the app closed; null when there is none.
inline std::unique_ptr<juce::XmlElement> processorState (const juce::File& home)
{
    const auto settings = juce::parseXML (home.getChildFile (".config/Marlock.settings"));
    if (settings == nullptr)
        return {};
    for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
        {
            juce::MemoryBlock block;
            if (! block.fromBase64Encoding (value->getStringAttribute ("val")))
                return {};
            return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        }
    return {};
}
} // namespace savedfiles
