// A pattern read from any text, both through the guarded reader and through
// Pattern::fromVar of the parsed JSON: no crash, and always a legal pattern.
#include "FuzzSupport.h"

#include "presets/PatternText.h"
#include "updates/Release.h"

namespace
{
void requireLegal (const mlx::Pattern& p)
{
    for (int l = 0; l < mlx::numLanes; ++l)
    {
        const auto& lane = p.lanes[l];
        fuzzsupport::require (lane.length >= 1 && lane.length <= mlx::maxSteps, "lane length is legal");
        for (int s = 0; s < mlx::maxSteps; ++s)
            fuzzsupport::require (lane.values[s] == mlx::legalLaneValue (l, lane.values[s]), "lane value is legal");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::startOnce();
    // Pattern text always comes out of a parsed document, so it is valid UTF-8.
    const auto* bytes = reinterpret_cast<const char*> (data);
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return 0;
    const auto text = juce::String::fromUTF8 (bytes, (int) size);

    requireLegal (mlx::patternFromText (text));

    // The framework's JSON parser recurses per level: only text the guard lets through.
    if (! mlx::updates::jsonNestingTooDeep (text, 16))
    {
        mlx::Pattern p;
        p.fromVar (juce::JSON::parse (text));
        requireLegal (p);
    }
    return 0;
}
