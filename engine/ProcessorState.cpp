#include "engine/PluginProcessor.h"

#include "core/Version.h"
#include "core/ParamIndex.h"
#include "presets/PatternText.h"
#include "presets/XmlGuard.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int minStateBytes = 9;
constexpr int maxStateBytes = 8388608;

// Whether the incoming document gives this parameter a usable value: its first PARAM
// child must hold a finite number, and so must every later child with the same id,
// because the framework applies them all and the last one wins. The replaced tree
// cannot tell: the framework adds a child for every parameter it lacks.
bool documentHasFiniteValue (const juce::XmlElement& root, const char* id)
{
    bool found = false;
    for (const auto* child : root.getChildIterator())
    {
        if (child->getStringAttribute ("id") != id)
            continue;
        if (! std::isfinite (child->getDoubleAttribute ("value")))
            return false;
        found = found || child->getTagName() == "PARAM";
    }
    return found;
}

// A document may name a parameter twice, give it a value that is not a number, or put
// its id on an element of another type. The framework binds each parameter to the last
// such child and leaves the others where they are, so every later save would carry a bad
// one back and the next restore would reset the parameter again. The tree keeps exactly
// one PARAM child per parameter instead, holding the value the processor uses; children
// that name no parameter stay as they came.
void keepOneChildPerParameter (juce::AudioProcessorValueTreeState& apvts, const mlx::ParamValues& values)
{
    auto tree = apvts.copyState();
    for (int c = tree.getNumChildren(); --c >= 0;)
        if (mlx::indexOf (tree.getChild (c).getProperty ("id").toString()) >= 0)
            tree.removeChild (c, nullptr);

    for (int i = 0; i < mlx::numParams; ++i)
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", mlx::specs()[(size_t) i].id },
                                                      { "value", values[(size_t) i] } }),
                          nullptr);
    apvts.replaceState (tree);
}

std::uint32_t readLittleEndian32 (const char* p)
{
    std::uint32_t v = 0;
    std::memcpy (&v, p, 4);
    return juce::ByteOrder::swapIfBigEndian (v);
}
} // namespace

void MarlockProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = apvts.copyState();
    tree.setProperty ("presetName", presetName, nullptr);
    tree.setProperty ("presetKey", presetKey, nullptr);
    tree.setProperty ("pattern", mlx::patternToJson (pattern), nullptr);
    tree.setProperty ("version", mlx::versionText(), nullptr);

    destData.reset();
    if (const auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void MarlockProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < minStateBytes || sizeInBytes > maxStateBytes)
        return;

    const auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return;
    const auto storedLength = (std::int32_t) readLittleEndian32 (bytes + 4);
    if (storedLength <= 0)
        return;

    // The guards look at the text only: the length field's bytes are no markup.
    const auto textBytes = (size_t) juce::jmin (storedLength, sizeInBytes - 8);
    const auto xml = mlx::parseGuardedXml (bytes + 8, textBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("MARLOCK"))
        return;

    apvts.replaceState (juce::ValueTree::fromXml (*xml));

    const auto& table = mlx::specs();
    for (int i = 0; i < mlx::numParams; ++i)
    {
        const auto& spec = table[(size_t) i];
        if (documentHasFiniteValue (*xml, spec.id) && std::isfinite (rawParams[(size_t) i]->load()))
            continue;

        float fallback = spec.defaultValue;
        if (i == mlx::pFilterCharacter)
            fallback = juce::roundToInt (rawParams[mlx::pFilterType]->load()) == 0 ? 1.0f : 3.0f;
        setParam (i, fallback);
    }
    keepOneChildPerParameter (apvts, currentValues());

    const auto state = apvts.copyState();
    presetName = state.getProperty ("presetName", "Init").toString();
    presetKey = state.getProperty ("presetKey", juce::String()).toString();

    const auto patternText = state.getProperty ("pattern", juce::String()).toString();
    setPattern (patternText.isNotEmpty() ? mlx::patternFromText (patternText) : mlx::defaultPattern());

    presetValues = currentValues();
    presetPattern = pattern;
}
