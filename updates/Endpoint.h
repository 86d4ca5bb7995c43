#pragma once

#include <juce_core/juce_core.h>

namespace mlx::updates
{
// Where the checker asks, and whether plain http to this machine is allowed for it.
// Only tests allow that, to talk to a local server without TLS.
struct Endpoint
{
    juce::URL url;
    bool allowLoopbackHttp = false;
};

// The maker's update service: https on the build's host; an empty URL when the build
// names no host.
Endpoint serviceEndpoint();

// Whether the build names an update host at all; without one there is no update check.
bool updateChecksEnabled();

// https only; plain http only to 127.0.0.1 or localhost and only when allowed.
bool endpointAllowed (const juce::URL& url, bool allowLoopbackHttp);

// The https URL a redirect's Location leads to from current, or empty when it would
// leave https or cannot be resolved.
juce::String redirectTarget (const juce::String& current, const juce::String& location);
} // namespace mlx::updates
