/*
 * Recolours greys for the current skin, looks skins up by name and holds the rules for changing
 * the shared skin. Both ways of choosing go through setSkin, which clamps the index and bumps the
 * version only on a real change, so cached drawings stay valid when the same skin is picked again.
 */
#include "look/Theme.h"

#include "BinaryData.h"
#include "core/JuceCompat.h"

namespace theme
{
juce::Colour tinted (juce::Colour base)
{
    if (skin <= 0 || skin >= (int) skins.size())
        return base;

    const auto& row = skins[(size_t) skin];
    // For example, key's largest channel is 56, so GOLD gives 56 / 255 * 1.75, about 0.38. The
    // base's alpha is dropped: the result is opaque.
    const auto brightness = (float) juce::jmax (base.getRed(), base.getGreen(), base.getBlue()) / 255.0f;
    return juce::Colour (row.hue, row.saturation, juce::jmin (1.0f, row.gain * brightness), (juce::uint8) 255);
}

juce::Colour familyColour (mlx::Family family)
{
    switch (family)
    {
        case mlx::Family::Minor: return blue;
        case mlx::Family::Major: return yellow;
        case mlx::Family::Dominant: return orange;
        case mlx::Family::Sus: return green;
        case mlx::Family::Dub: return cyan;
        case mlx::Family::Colour: return magenta;
    }
    return juce::Colours::white;
}

const juce::StringArray& skinNames()
{
    static const juce::StringArray names = [] {
        juce::StringArray list;
        for (const auto& s : skins)
            list.add (s.name);
        return list;
    }();
    return names;
}

int skinIndex (const juce::String& name)
{
    // An unknown name gives -1, which the clamp turns into skin 0.
    const auto index = skinNames().indexOf (name.trim(), true);
    return juce::jlimit (0, (int) skins.size() - 1, index);
}

static void setSkin (int index)
{
    index = juce::jlimit (0, (int) skins.size() - 1, index);
    if (index != skin)
    {
        skin = index;
        ++version;
    }
}

void chooseStartupSkin (const juce::String& storedName)
{
    if (chosen)
        return;
    chosen = true;
    setSkin (skinIndex (storedName));
}

void chooseSkin (int index)
{
    // Set here too, so that a panel opened later cannot replace the user's pick with the stored
    // skin.
    chosen = true;
    setSkin (index);
}

juce::Font font (float height)
{
    // Sized from the embedded data itself, never from an assumed byte count.
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::DejaVuSansBold_ttf, (size_t) BinaryData::DejaVuSansBold_ttfSize);
    return compat::fontOptions (typeface, height);
}
} // namespace theme
