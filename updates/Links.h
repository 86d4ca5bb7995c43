#pragma once

#include "updates/Release.h"

namespace mlx::updates
{
// The maker's web domain: the update service's host, a setting of the build.
juce::String makerDomain();

// The maker's home page on that domain.
juce::String makerHomePage();

// What DOWNLOAD opens here: the release's macOS download on a Mac; elsewhere its
// page (the download links are for other systems); the home page when that is
// empty or not a link browsableUrl admits.
juce::String downloadLink (const Release& release);

// The link as the default-browser call receives it, or an empty URL when that is
// not a plain https web address. On Linux the framework hands the link to xdg-open
// through /bin/sh inside double quotes, so beyond the scheme this admits only URL
// characters a shell leaves alone there (no "$", backquote, backslash or quote)
// and a bare host name, never a file, a command or another scheme.
juce::URL browsableUrl (const juce::String& link);
} // namespace mlx::updates
