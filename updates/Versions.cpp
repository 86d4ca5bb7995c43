#include "updates/Release.h"

namespace mlx::updates
{
namespace
{
// The leading decimal digits of a part, without leading zeros ("" is zero).
juce::String numericPart (const juce::String& part)
{
    auto digits = part.initialSectionContainingOnly ("0123456789");
    int firstNonZero = 0;
    while (firstNonZero < digits.length() && digits[firstNonZero] == '0')
        ++firstNonZero;
    return digits.substring (firstNonZero);
}

// Compared as digit strings so that parts of any length cannot overflow.
int compareNumbers (const juce::String& a, const juce::String& b)
{
    if (a.length() != b.length())
        return a.length() < b.length() ? -1 : 1;
    const int c = a.compare (b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

juce::StringArray parts (const juce::String& text)
{
    const auto trimmed = text.trim();
    juce::StringArray result;
    if (trimmed.isNotEmpty())
        result.addTokens (trimmed, ".", {}); // keeps empty parts between consecutive dots
    return result;
}
} // namespace

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto pa = parts (a), pb = parts (b);
    const int count = juce::jmax (pa.size(), pb.size());

    for (int i = 0; i < count; ++i)
    {
        // a missing part reads as "", which is zero
        const int c = compareNumbers (numericPart (pa[i]), numericPart (pb[i]));
        if (c != 0)
            return c;
    }
    return 0;
}
} // namespace mlx::updates
