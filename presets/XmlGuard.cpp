#include "presets/XmlGuard.h"

#include <cstring>

namespace mlx
{
namespace
{
bool startsWith (const char* b, size_t size, size_t at, const char* text)
{
    const size_t n = std::strlen (text);
    return at + n <= size && std::memcmp (b + at, text, n) == 0;
}

// Index just past the next `end` at or after `from`, or `size` when there is none.
size_t skipPast (const char* b, size_t size, size_t from, const char* end)
{
    const size_t n = std::strlen (end);
    for (size_t k = from; k + n <= size; ++k)
        if (std::memcmp (b + k, end, n) == 0)
            return k + n;
    return size;
}

// `text` is ASCII in capitals; no other byte's capital is an ASCII letter, so the ASCII
// rule alone decides (and keeps this cheap on a large file).
bool containsIgnoringCase (const char* b, size_t size, const char* text)
{
    const auto upper = [] (char c) { return c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c; };
    const size_t n = std::strlen (text);
    for (size_t k = 0; k + n <= size; ++k)
    {
        size_t j = 0;
        while (j < n && upper (b[k + j]) == text[j])
            ++j;
        if (j == n)
            return true;
    }
    return false;
}
} // namespace

bool xmlNestingTooDeep (const void* data, size_t size)
{
    if (data == nullptr)
        return false;

    const auto* b = static_cast<const char*> (data);
    int depth = 0;
    size_t i = 0;

    while (i < size)
    {
        if (b[i] != '<')
        {
            ++i;
            continue;
        }
        if (startsWith (b, size, i, "<!--"))
        {
            i = skipPast (b, size, i + 4, "-->");
            continue;
        }
        if (startsWith (b, size, i, "<![CDATA["))
        {
            i = skipPast (b, size, i + 9, "]]>");
            continue;
        }
        if (i + 1 >= size)
            break;

        const char c = b[i + 1];
        if (c == '!' || c == '?')
        {
            i += 2;
            continue;
        }
        if (c == '/')
        {
            depth = juce::jmax (0, depth - 1);
            i += 2;
            continue;
        }

        if (depth > 15)
            return true;
        ++depth;

        // The rest of the start tag; a "/>" inside a quoted value closes nothing.
        char quote = 0;
        for (++i; i < size; ++i)
        {
            const char t = b[i];
            if (quote != 0)
            {
                if (t == quote)
                    quote = 0;
                continue;
            }
            if (t == '"' || t == '\'')
                quote = t;
            else if (t == '<')
                break;
            else if (t == '>')
            {
                if (b[i - 1] == '/')
                    depth = juce::jmax (0, depth - 1);
                ++i;
                break;
            }
        }
    }
    return false;
}

bool xmlDeclaresEntities (const void* data, size_t size)
{
    if (data == nullptr)
        return false;
    const auto* b = static_cast<const char*> (data);
    return containsIgnoringCase (b, size, "<!DOCTYPE") || containsIgnoringCase (b, size, "<!ENTITY");
}

std::unique_ptr<juce::XmlElement> parseGuardedXml (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};
    if (xmlNestingTooDeep (data, size) || xmlDeclaresEntities (data, size))
        return {};
    // The framework's parser loops forever on a processing instruction after text inside
    // an element; our documents hold none beyond the leading declaration.
    {
        const auto* b = static_cast<const char*> (data);
        size_t start = size >= 3 && std::memcmp (b, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
        while (start < size && juce::CharacterFunctions::isWhitespace (b[start]))
            ++start;
        const size_t from = size - start >= 2 && b[start] == '<' && b[start + 1] == '?' ? start + 2 : start;
        for (size_t i = from; i + 1 < size; ++i)
            if (b[i] == '<' && b[i + 1] == '?')
                return {};
    }
    // The framework's text walk trusts UTF-8 lead bytes and would step past the end of
    // a malformed sequence: such a file is ignored as a whole.
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) size))
        return {};

    juce::XmlDocument doc (juce::String::fromUTF8 (static_cast<const char*> (data), (int) size));
    return doc.getDocumentElement();
}
} // namespace mlx
