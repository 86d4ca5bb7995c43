/*
 * Turns the body of an update answer into a Release whose fields are each either well formed or
 * empty. releaseFromAnswer measures the nesting first, then parses, copies the members of the
 * "marlock" object as strings and hands them to checked(), which trims and tests each field by
 * itself. A body that fails before that gives an empty Release, while one bad field empties only
 * itself.
 */
#include "updates/Release.h"

namespace mlx::updates
{
namespace
{
// The answer's own form is two levels deep; a few more leave room for members
// the service may add, which are ignored anyway.
constexpr int maxAnswerNesting = 8;

juce::String checkedVersion (const juce::String& v)
{
    // A dot is required: "1.10.2" passes, a bare "2" or "1.2b" comes back empty.
    const bool good = v.isNotEmpty() && v.containsOnly ("0123456789.") && v.containsChar ('.')
                      && v.length() <= 20;
    return good ? v : juce::String();
}

juce::String checkedLink (const juce::String& link)
{
    const bool good = link.startsWithIgnoreCase ("https://") && ! link.containsAnyOf (" \"<>\n\r\t")
                      && link.length() <= 500;
    return good ? link : juce::String();
}
} // namespace

Release checked (Release r)
{
    r.version = checkedVersion (r.version.trim());
    r.page = checkedLink (r.page.trim());
    r.mac = checkedLink (r.mac.trim());
    r.windows = checkedLink (r.windows.trim());
    return r;
}

bool jsonNestingTooDeep (const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and a bracket following it is still not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            // With a limit of 8 the ninth open bracket ends the scan at once.
            if (++depth > maxDepth)
                return true;
        }
        else if ((c == '}' || c == ']') && depth > 0)
            --depth;
    }
    return false;
}

Release releaseFromAnswer (const juce::String& body)
{
    if (jsonNestingTooDeep (body, maxAnswerNesting))
        return {};

    juce::var answer;
    if (juce::JSON::parse (body, answer).failed())
        return {};

    // Owned by `answer`, which has to outlive its use. A top level or member that is not an object
    // gives null here.
    const auto* marlock = answer.getProperty ("marlock", {}).getDynamicObject();
    if (marlock == nullptr)
        return {};

    Release r;
    // A missing member reads as an empty string.
    r.version = marlock->getProperty ("version").toString();
    r.page = marlock->getProperty ("page").toString();
    r.mac = marlock->getProperty ("mac").toString();
    r.windows = marlock->getProperty ("windows").toString();
    return checked (r);
}
} // namespace mlx::updates
