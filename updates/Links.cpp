#include "updates/Links.h"

#ifndef MARLOCK_UPDATE_HOST
 #error "MARLOCK_UPDATE_HOST is set by the build"
#endif

namespace mlx::updates
{
namespace
{
constexpr int maxLinkLength = 500;

bool isBareHost (const juce::String& authority)
{
    const auto host = authority.upToFirstOccurrenceOf (":", false, false);
    const auto port = authority.fromFirstOccurrenceOf (":", false, false);
    return host.isNotEmpty() && host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-")
           && (! authority.containsChar (':') || (port.isNotEmpty() && port.containsOnly ("0123456789")));
}

bool isPlainWebAddress (const juce::String& link)
{
    constexpr const char* scheme = "https://";
    if (! link.startsWithIgnoreCase (scheme) || link.length() > maxLinkLength)
        return false;

    // RFC 3986 characters less "$", "'" and "!"; no blanks, controls or anything else.
    if (! link.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                             "-._~:/?#[]@&()*+,;=%"))
        return false;

    const auto rest = link.substring ((int) strlen (scheme));
    const auto end = rest.indexOfAnyOf ("/?#");
    return isBareHost (end < 0 ? rest : rest.substring (0, end));
}
} // namespace

juce::String makerDomain()
{
    return MARLOCK_UPDATE_HOST;
}

juce::String makerHomePage()
{
    return "https://" + makerDomain() + "/";
}

juce::String downloadLink (const Release& release)
{
   #if JUCE_MAC
    const juce::String candidates[] = { release.mac, release.page };
   #else
    const juce::String candidates[] = { release.page };
   #endif
    // A link the browser call would refuse counts as none given.
    for (const auto& link : candidates)
        if (! browsableUrl (link).isEmpty())
            return link;
    return makerHomePage();
}

juce::URL browsableUrl (const juce::String& link)
{
    if (! isPlainWebAddress (link))
        return {};

    // What the browser call is given is the URL's own text, which re-encodes the query.
    const juce::URL url (link);
    return isPlainWebAddress (url.toString (true)) ? url : juce::URL();
}
} // namespace mlx::updates
