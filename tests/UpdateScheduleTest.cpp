/*
 * Pins three decisions around an update: whether the automatic check is due, whether a release is
 * worth announcing, and which link opens in the browser. The current time goes in as an argument,
 * so the schedule results do not depend on the real clock. Settings arrive as stored text, and
 * unusable text leads to a defined answer instead of an error.
 */
#include <gtest/gtest.h>

#include "updates/Links.h"
#include "updates/Schedule.h"

using namespace mlx::updates;

namespace
{
// Milliseconds, in 64 bits because 400 * 24 * hour is 34,560,000,000, too large for a 32-bit int.
constexpr juce::int64 hour = 60 * 60 * 1000;
constexpr juce::int64 now = 1767225600000; // 1 January 2026, 00:00 UTC

juce::String msAgo (juce::int64 ms)
{
    return juce::String (now - ms);
}
} // namespace

// With checks on, only a stored time in plain digits, not in the future and less than 24 hours
// old, holds the next check back. Unreadable text counts as never checked, so a damaged setting
// leads to a check and not to silence.
TEST (UpdateSchedule, AutomaticCheckIsDueOnceADay)
{
    struct Case
    {
        juce::String autoUpdateCheck, lastUpdateCheck;
        bool due;
    };
    // The wait ends at exactly 24 hours: 86,399,999 ms ago is too early, 86,400,000 ms ago is due.
    // The stored time is trimmed but the on/off setting is not, so " 0" still leaves checks on.
    const Case cases[] = {
        { "1", msAgo (23 * hour), false },
        { "1", msAgo (24 * hour - 1), false },
        { "1", msAgo (24 * hour), true },
        { "1", msAgo (400 * 24 * hour), true },
        { "1", msAgo (0), false },                   // checked this very moment
        { "1", " " + msAgo (hour) + "\t", false },   // surrounding blanks are trimmed
        // never checked, or a stored time that cannot be trusted
        { "1", "", true },
        { "1", "0", true },
        { "1", "-5", true },
        { "1", "+" + msAgo (hour), true },
        { "1", juce::String (now + hour), true },      // in the future
        { "1", "1000000000000000", true },             // 16 digits
        { "1", "000000" + msAgo (hour), true },        // 19 characters, even though its value is recent
        { "1", "100000000000000", true },              // 15 digits: a time in 1973
        { "1", "17672256OOOOO", true },                // letters
        { "1", msAgo (hour) + ".5", true },
        { "1", "1.7e12", true },
        // only exactly "0" turns the automatic check off
        { "0", "", false },
        { "0", "-5", false },
        { "0", msAgo (400 * 24 * hour), false },
        { "", msAgo (24 * hour), true },
        { " 0", "", true },
        { "false", "", true },
        { "00", "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("autoUpdateCheck \"" + c.autoUpdateCheck + "\", lastUpdateCheck \"" + c.lastUpdateCheck + "\"");
        EXPECT_EQ (automaticCheckDue (c.autoUpdateCheck, c.lastUpdateCheck, now), c.due);
    }
}

TEST (UpdateSchedule, NewerUnlessSkipped)
{
    struct Case
    {
        const char* version;
        const char* skipped;
        bool announced;
    };
    const Case cases[] = {
        { "1.0.3", "", true },
        { "1.0.2", "", false },
        { "1.0.1", "", false },
        { "1.0", "", false },
        { "", "", false },
        { "2.0", "", true },
        { "1.0.5", "1.0.5", false },
        { "1.0.5", "1.0.5.0", false }, // the same version written longer
        { "1.0.6", "1.0.5", true },
        { "1.0.5", "1.0.6", true },    // a skip names one version, not all below it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.version) + " skipped " + c.skipped);
        Release r;
        // The links stay empty, so the decision rests on the version alone.
        r.version = c.version;
        EXPECT_EQ (worthAnnouncing (r, c.skipped, "1.0.2"), c.announced);
    }
}

TEST (UpdateLinks, OnlyPlainHttpsAddressesReachTheBrowser)
{
    struct Case
    {
        juce::String link;
        bool opens;
    };
    const Case cases[] = {
        { "https://tarnwick.com/marlock", true },
        { "HTTPS://tarnwick.com/dl/Marlock-1.0.5.dmg", true },
        { "https://tarnwick.com", true },
        { "https://tarnwick.com:8443/x?a=1&b=two#notes", true },
        { "https://sub.tarnwick.com/a_b~c/(1)/%20,;=*+@", true },
        // another scheme, a file or a command
        { "http://tarnwick.com/marlock", false },
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "https:/tarnwick.com", false },
        { "https://", false },
        // what a shell reads inside double quotes, and what it splits at
        { "https://tarnwick.com/$(touch${IFS}/tmp/x)", false },
        { "https://tarnwick.com/`id`", false },
        { "https://tarnwick.com/\\\"", false },
        { "https://tarnwick.com/a\"b", false },
        { "https://tarnwick.com/a'b", false },
        { "https://tarnwick.com/a b", false },
        { "https://tarnwick.com/a\nb", false },
        { "https://tarnwick.com/a|b", false },
        { "https://tarnwick.com/!x", false },
        { "https://tarnwick.com/" + juce::String::fromUTF8 ("\xc3\xa9"), false },
        // hosts: no user info, no odd characters, a port of digits only
        { "https://user@tarnwick.com/", false },
        { "https://tarnwick.com:/", false },
        { "https://tarnwick.com:80a/", false },
        { "https://tarn_wick.com/", false },
        { "https://[::1]/", false },
        { "https://tarnwick.com/" + juce::String::repeatedString ("a", 479), true }, // 500 characters
        { "https://tarnwick.com/" + juce::String::repeatedString ("a", 480), false }, // 501 characters
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        const auto url = browsableUrl (c.link);
        // An empty URL is the refusal signal, so emptiness has to match the table before the
        // scheme is looked at.
        EXPECT_EQ (! url.isEmpty(), c.opens);
        if (c.opens)
        {
            EXPECT_TRUE (url.toString (true).startsWithIgnoreCase ("https://"));
        }
    }
}

TEST (UpdateLinks, DownloadOpensThePageThenTheHomePage)
{
    EXPECT_EQ (makerDomain(), "tarnwick.com");
    EXPECT_EQ (makerHomePage(), "https://tarnwick.com/");
    // The home page is the last resort of downloadLink, so it has to pass the same filter as a
    // link from an answer.
    EXPECT_FALSE (browsableUrl (makerHomePage()).isEmpty());

    Release r;
    r.version = "1.0.5";
    r.page = "https://tarnwick.com/marlock";
    r.mac = "https://tarnwick.com/dl/Marlock-1.0.5.dmg";
    r.windows = "https://tarnwick.com/dl/Marlock-1.0.5.exe";
   #if JUCE_MAC
    EXPECT_EQ (downloadLink (r), r.mac);
   #else
    EXPECT_EQ (downloadLink (r), r.page); // the download links are for macOS and Windows
   #endif

    // The steps below remove or spoil one link after another, so their order matters. The windows
    // link stays set throughout and must not be picked when mac is empty.
    r.mac = {};
    EXPECT_EQ (downloadLink (r), r.page);
    r.page = {};
    EXPECT_EQ (downloadLink (r), "https://tarnwick.com/");
    // A page that is present but refused by the filter counts as missing, so the home page is
    // used.
    r.page = "https://tarnwick.com/$(reboot)";
    EXPECT_EQ (downloadLink (r), "https://tarnwick.com/");
}
