// The update service's answer as any bytes, taken the way the checker takes a body:
// no crash, and every field of the release passes validation.
#include "FuzzSupport.h"

#include "core/Version.h"
#include "updates/Release.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::startOnce();
    const auto* text = reinterpret_cast<const char*> (data);
    const auto body = juce::CharPointer_UTF8::isValidString (text, (int) size)
                          ? juce::String::fromUTF8 (text, (int) size)
                          : juce::String ("not UTF-8");

    const auto r = mlx::updates::releaseFromAnswer (body);
    const auto again = mlx::updates::checked (r);
    fuzzsupport::require (again.version == r.version && again.page == r.page && again.mac == r.mac
                              && again.windows == r.windows,
                          "a release's fields are all valid");
    mlx::updates::compareVersions (r.version, mlx::versionText());
    return 0;
}
