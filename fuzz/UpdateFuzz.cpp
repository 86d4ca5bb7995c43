// The update service's answer as any bytes, taken the way the checker takes a body:
// no crash, and every field of the release passes validation.
#include "FuzzSupport.h"

#include "core/Version.h"
#include "updates/Links.h"
#include "updates/Release.h"
#include "updates/Schedule.h"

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

    // DOWNLOAD opens a plain https address, whatever the answer held; and the bytes
    // as a link or as a stored check time are judged without a crash.
    fuzzsupport::require (! mlx::updates::browsableUrl (mlx::updates::downloadLink (r)).isEmpty(),
                          "DOWNLOAD opens a plain https address");
    const auto url = mlx::updates::browsableUrl (body);
    fuzzsupport::require (url.isEmpty() || ! url.toString (true).containsAnyOf ("$`\\\"' \t\r\n"),
                          "no link the browser call receives means anything to a shell");
    mlx::updates::automaticCheckDue ("1", body, juce::Time::currentTimeMillis());
    return 0;
}
