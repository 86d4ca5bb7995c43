/*
 * Runs two cheap checks, the byte count first and then one pass that counts open brackets, before
 * text is parsed and handed to Pattern::fromVar.
 */
#include "presets/PatternText.h"

namespace mlx
{
namespace
{
constexpr size_t maxPatternBytes = 65536;
constexpr int maxPatternDepth = 3; // pattern object, lane object, value array

// Brackets inside strings don't count: {"a":"[[[["} stays at depth 1, while [[[[ is refused at its
// fourth bracket.
bool nestedTooDeep (const char* s)
{
    int depth = 0;
    bool inString = false;
    for (; *s != 0; ++s)
    {
        const char c = *s;
        if (inString)
        {
            // An escaped quote must not end the string; the test for a following character keeps
            // the loop from stepping past the terminator.
            if (c == '\\' && s[1] != 0)
                ++s;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            if (++depth > maxPatternDepth)
                return true;
        }
        else if (c == '}' || c == ']')
            depth = juce::jmax (0, depth - 1);
    }
    return false;
}
} // namespace

Pattern patternFromText (const juce::String& text)
{
    Pattern p;
    if (text.getNumBytesAsUTF8() > maxPatternBytes || nestedTooDeep (text.toRawUTF8()))
        return p;
    p.fromVar (juce::JSON::parse (text));
    return p;
}
} // namespace mlx
