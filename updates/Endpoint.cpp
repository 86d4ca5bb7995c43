/*
 * Decides which URLs an update check may contact. The first URL and every redirect target pass
 * through the same test, endpointAllowed, but redirects are judged with loopback http switched
 * off, so a check that starts on local http can only move on to https.
 */
#include "updates/Endpoint.h"

#ifndef MARLOCK_UPDATE_HOST
 #error "MARLOCK_UPDATE_HOST is set by the build"
#endif

namespace mlx::updates
{
namespace
{
// The host and port part of an absolute URL, empty when it holds anything odd
// (user info, spaces, control characters).
juce::String authorityOf (const juce::String& url)
{
    const auto rest = url.fromFirstOccurrenceOf ("://", false, false);
    const auto authority = rest.upToFirstOccurrenceOf ("/", false, false);
    // A "?" or "#" directly after the host, with no "/" between, stays in the authority and fails
    // this list.
    const bool plain = authority.isNotEmpty()
                       && authority.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]");
    return plain ? authority : juce::String();
}

bool isLoopbackHost (const juce::String& authority)
{
    const auto host = authority.upToLastOccurrenceOf (":", false, false);
    const auto name = host.isEmpty() ? authority : host;
    return name == "127.0.0.1" || name.equalsIgnoreCase ("localhost");
}
} // namespace

bool updateChecksEnabled()
{
    return juce::String (MARLOCK_UPDATE_HOST).trim().isNotEmpty();
}

Endpoint serviceEndpoint()
{
    // A blank host would otherwise still give a non-empty URL, which the checker's test for an
    // empty endpoint would let through.
    if (! updateChecksEnabled())
        return {};
    return { juce::URL ("https://" + juce::String (MARLOCK_UPDATE_HOST).trim() + "/wp-json/twk/v1/latest"), false };
}

bool endpointAllowed (const juce::URL& url, bool allowLoopbackHttp)
{
    const auto text = url.toString (true);
    const auto authority = authorityOf (text);
    if (authority.isEmpty())
        return false;

    if (text.startsWithIgnoreCase ("https://"))
        return true;
    return allowLoopbackHttp && text.startsWithIgnoreCase ("http://") && isLoopbackHost (authority);
}

juce::String redirectTarget (const juce::String& current, const juce::String& location)
{
    const auto loc = location.trim();
    juce::String target;

    // "//" has to be tested before "/", which it also starts with. A relative location such as
    // "latest" matches no branch, so target stays empty and is refused below.
    if (loc.startsWithIgnoreCase ("https://"))
        target = loc;
    else if (loc.startsWith ("//"))
        target = "https:" + loc;
    else if (loc.startsWith ("/") && current.startsWithIgnoreCase ("https://"))
        target = "https://" + authorityOf (current) + loc;

    // redirects never leave https, whatever the first request was allowed
    return endpointAllowed (juce::URL (target), false) ? target : juce::String();
}
} // namespace mlx::updates
