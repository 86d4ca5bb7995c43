/*
 * Pins the rules for an update answer on its way in: which address may be asked, where a redirect
 * may lead, how deeply the JSON may nest, which fields survive and how two versions compare. The
 * tests call free functions with literal input and keep only local data, so they can run in any
 * order. A refused field or redirect comes back as empty text, which is why so many expectations
 * are empty strings.
 */
#include <gtest/gtest.h>

#include "updates/Endpoint.h"
#include "updates/Release.h"

using namespace mlx::updates;

// Versions compare part by part as numbers, and a missing or empty part counts as 0, so "1.0"
// equals "1.0.0" and "1..2" equals "1.0.2". Only the leading digits of a part count: "2beta" is 2
// and "x" is 0.
TEST (UpdateVersions, CompareTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        { "1.0.10", "1.0.9", 1 },
        { "1.0", "1.0.0", 0 },
        { "  1.1 ", "1.1", 0 },
        { "2", "10", -1 },
        { "1.x", "1.0", 0 },
        { "1.0.3", "1.0.2", 1 },
        { "", "0.0", 0 },
        { "1..2", "1.0.2", 0 },
        { "1.01", "1.1", 0 },
        { "1.2beta", "1.2", 0 },
        // parts beyond any integer type still order by value
        { "4294967297.0", "1.0.2", 1 },
        { "1.18446744073709551617", "1.18446744073709551616", 1 },
        { "99999999999999999999999", "100000000000000000000000", -1 },
        { "0000000000000000000000001.5", "1.4", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " vs " + c.b);
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected);
        // Swapping the arguments must flip the sign exactly, so the result has to be -1, 0 or 1
        // and not just some negative or positive number.
        EXPECT_EQ (compareVersions (c.b, c.a), -c.expected);
    }
}

// A version may hold digits and dots, at most 20 characters; a link must be https and at most 500
// characters. Blanks around a field are trimmed, but a blank inside a link refuses it.
TEST (UpdateRelease, CheckedKeepsOnlyValidFields)
{
    const juce::String link501 = "https://tarnwick.com/" + juce::String::repeatedString ("a", 480);
    // The prefix has 21 characters, and 21 + 480 = 501. The length rows below sit on either side
    // of the limit, so a changed prefix must stop the test here.
    ASSERT_EQ (link501.length(), 501);
    const juce::String link500 = link501.dropLastCharacters (1);

    struct Case
    {
        juce::String version, link;
        juce::String keptVersion, keptLink;
    };
    const Case cases[] = {
        { "1.0.3", "https://tarnwick.com/marlock", "1.0.3", "https://tarnwick.com/marlock" },
        { " 1.0.3\n", "  HTTPS://tarnwick.com/x ", "1.0.3", "HTTPS://tarnwick.com/x" },
        { "1", "http://tarnwick.com/marlock", "", "" },
        { "v1.0", "https://tarnwick.com/a b", "", "" },
        { "1.0.0.0.0.0.0.0.0.0.0", "https://tarnwick.com/\"x\"", "", "" }, // 21 characters
        { "1.0.0.0.0.0.0.0.0.0.", link500, "1.0.0.0.0.0.0.0.0.0.", link500 },
        { "", link501, "", "" },
        { "1.0-2", "https://tarnwick.com/<script>", "", "" },
        { "1.0", "https://tarnwick.com/a\tb", "1.0", "" },
        { "1.0", "https://tarnwick.com/a\r\nb", "1.0", "" },
        { "1.0", "ftp://tarnwick.com/x", "1.0", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version + " / " + c.link.substring (0, 40));
        const auto r = checked ({ c.version, c.link, c.link, c.link });
        EXPECT_EQ (r.version, c.keptVersion);
        EXPECT_EQ (r.page, c.keptLink);
        EXPECT_EQ (r.mac, c.keptLink);
        EXPECT_EQ (r.windows, c.keptLink);
    }

    // the links are judged one by one
    const auto mixed = checked ({ "1.2.3", "https://a.example/p", "http://a.example/m", "https://a.example/w" });
    EXPECT_EQ (mixed.page, "https://a.example/p");
    EXPECT_EQ (mixed.mac, "");
    EXPECT_EQ (mixed.windows, "https://a.example/w");
}

TEST (UpdateRelease, AnswerBodies)
{
    const auto full = releaseFromAnswer (R"({"marlock":{"version":"1.2.0","page":"https://t.example/p",
        "mac":"https://t.example/m","windows":"https://t.example/w","extra":[1,2]},"blog":{"version":"7.0"}})");
    EXPECT_EQ (full.version, "1.2.0");
    EXPECT_EQ (full.page, "https://t.example/p");
    EXPECT_EQ (full.mac, "https://t.example/m");
    EXPECT_EQ (full.windows, "https://t.example/w");

    // a number becomes text by the variant rule, and a missing member is empty
    const auto numeric = releaseFromAnswer (R"({"marlock":{"version":1.5,"page":"https://t.example/p"}})");
    EXPECT_EQ (numeric.version, "1.5");
    EXPECT_EQ (numeric.page, "https://t.example/p");
    EXPECT_EQ (numeric.mac, "");

    // None of these holds an object under "marlock", so the release comes back with four empty
    // fields, whether the body is broken JSON or valid JSON of another shape.
    for (const char* body : { "", "  \n", "null", "[]", "42", "{\"marlock\":[1]}", "{\"marlock\":\"1.0.5\"}",
                              "{\"other\":{\"version\":\"1.0.5\"}}", "<html>" })
    {
        SCOPED_TRACE (body);
        const auto r = releaseFromAnswer (body);
        EXPECT_TRUE (r.version.isEmpty() && r.page.isEmpty() && r.mac.isEmpty() && r.windows.isEmpty());
    }
}

TEST (UpdateRelease, NestingScanIgnoresBracketsInStrings)
{
    // The limit itself is still allowed: this text opens 2 levels against a limit of 2, and the
    // next one opens 3.
    EXPECT_FALSE (jsonNestingTooDeep (R"({"a":{"b":1}})", 2));
    EXPECT_TRUE (jsonNestingTooDeep (R"({"a":{"b":[1]}})", 2));
    EXPECT_FALSE (jsonNestingTooDeep (R"({"a":"[[[[{{{{"})", 1));
    // The escaped quote does not end the string, so the brackets after it stay text and the depth
    // stays 1.
    EXPECT_FALSE (jsonNestingTooDeep (R"({"a":"\"[[[["})", 1));
    // Here the backslash escapes a backslash, so the next quote does end the string: 1 brace and 3
    // brackets make 4, above 3.
    EXPECT_TRUE (jsonNestingTooDeep (R"({"a":"\\",[[[]]]})", 3));
    EXPECT_FALSE (jsonNestingTooDeep ("]]]]{}", 1)); // stray closers do not buy depth
    // A count that went below zero would stand at -4 after the closers and reach only -2 here.
    EXPECT_TRUE (jsonNestingTooDeep ("]]]]{{", 1));

    // deep nesting is refused before the recursive parser sees it, whatever else the answer holds
    const auto deep = "{\"marlock\":{\"version\":\"1.0.5\"},\"x\":" + juce::String::repeatedString ("[", 100000)
                      + juce::String::repeatedString ("]", 100000) + "}";
    EXPECT_EQ (releaseFromAnswer (deep).version, "");
}

TEST (UpdateEndpoint, OnlyHttpsUnlessLoopbackIsAllowed)
{
    const auto service = serviceEndpoint();
    EXPECT_TRUE (service.url.toString (true).startsWith ("https://"));
    EXPECT_TRUE (service.url.toString (true).endsWith ("/wp-json/twk/v1/latest"));
    EXPECT_FALSE (service.allowLoopbackHttp);
    EXPECT_TRUE (endpointAllowed (service.url, false));

    struct Case
    {
        const char* url;
        bool strict, loopback;
    };
    // Plain http passes only for a loopback host compared as a whole: 127.0.0.1.evil.example
    // merely begins like one, and user info before the @ is refused even when the real host is
    // loopback.
    const Case cases[] = {
        { "https://tarnwick.com/wp-json/twk/v1/latest", true, true },
        { "https://127.0.0.1:8443/x", true, true },
        { "http://127.0.0.1:8080/x", false, true },
        { "http://localhost:8080/x", false, true },
        { "http://tarnwick.com/x", false, false },
        { "http://127.0.0.1.evil.example/x", false, false },
        { "http://evil.example@127.0.0.1/x", false, false },
        { "ftp://127.0.0.1/x", false, false },
        { "file:///etc/passwd", false, false },
        { "https:///x", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (endpointAllowed (juce::URL (c.url), false), c.strict);
        EXPECT_EQ (endpointAllowed (juce::URL (c.url), true), c.loopback);
    }
}

TEST (UpdateEndpoint, RedirectsStayOnHttps)
{
    const juce::String from = "https://tarnwick.com/wp-json/twk/v1/latest";
    EXPECT_EQ (redirectTarget (from, "https://cdn.tarnwick.com/latest.json"), "https://cdn.tarnwick.com/latest.json");
    // Blanks and the carriage return are trimmed, then a path starting with / replaces the whole
    // path on the same host. A path without the slash is refused, not resolved.
    EXPECT_EQ (redirectTarget (from, " /v2/latest\r"), "https://tarnwick.com/v2/latest");
    EXPECT_EQ (redirectTarget (from, "//mirror.example/latest"), "https://mirror.example/latest");
    EXPECT_EQ (redirectTarget (from, "http://tarnwick.com/latest"), "");
    EXPECT_EQ (redirectTarget (from, "HTTP://tarnwick.com/latest"), "");
    EXPECT_EQ (redirectTarget (from, "latest"), "");
    EXPECT_EQ (redirectTarget (from, ""), "");
    EXPECT_EQ (redirectTarget (from, "file:///etc/passwd"), "");

    // from a plain loopback endpoint (tests only) no redirect is followed at all
    EXPECT_EQ (redirectTarget ("http://127.0.0.1:8080/x", "/y"), "");
    EXPECT_EQ (redirectTarget ("http://127.0.0.1:8080/x", "http://127.0.0.1:8080/y"), "");
}
