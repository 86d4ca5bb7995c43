#include "presets/PatternText.h"
#include "presets/XmlGuard.h"
#include "support/DataFolderFixture.h"

#include <gtest/gtest.h>

namespace Lane = mlx::Lane;

namespace
{
bool tooDeep (const juce::String& text)
{
    return mlx::xmlNestingTooDeep (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String repeat (const juce::String& s, int n)
{
    return juce::String::repeatedString (s, n);
}
} // namespace

TEST (XmlGuard, SixteenLevelsPassSeventeenFail)
{
    EXPECT_FALSE (tooDeep (nestedXml (16)));
    EXPECT_TRUE (tooDeep (nestedXml (17)));
    EXPECT_FALSE (tooDeep ("<?xml version=\"1.0\"?>" + nestedXml (16)));
    EXPECT_FALSE (tooDeep (repeat ("<A/>", 100)));        // siblings, not depth
    EXPECT_FALSE (tooDeep (repeat ("<A x=\"1\"></A>", 100)));
    EXPECT_FALSE (tooDeep ("<"));
    EXPECT_FALSE (mlx::xmlNestingTooDeep (nullptr, 0));
}

// Each of these once drove the count down while real nesting grew, so a document
// deep enough to exhaust the parser's stack passed the guard.
TEST (XmlGuard, HiddenClosingMarksDoNotLowerTheDepth)
{
    const juce::String deep = repeat ("<E>", 40);
    const std::pair<const char*, juce::String> cases[] {
        { "closing tags in a comment", "<!--" + repeat ("</x>", 100) + "-->" + deep },
        { "closing tags in CDATA", "<R><![CDATA[" + repeat ("</x>", 100) + "]]>" + deep + "</R>" },
        { "closing tags before the root", repeat ("</x>", 100) + deep },
        { "empty-tag marks in quoted values", repeat ("<E a=\"/>/>\" b='/>'>", 40) },
    };
    for (const auto& [what, text] : cases)
        EXPECT_TRUE (tooDeep (text)) << what;

    EXPECT_FALSE (tooDeep ("<R><!-- <a><b><c> -->" + repeat ("<E>", 15) + "</R>"));
}

TEST (XmlGuard, DeclaredEntitiesAreRejectedBeforeParsing)
{
    const juce::String laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
                                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><MLX_PRESET n=\"&b;\"/>";
    EXPECT_TRUE (mlx::xmlDeclaresEntities (laughs.toRawUTF8(), laughs.getNumBytesAsUTF8()));
    EXPECT_EQ (mlx::parseGuardedXml (laughs.toRawUTF8(), laughs.getNumBytesAsUTF8()), nullptr);

    const juce::String lower = "<!doctype r><R/>";
    EXPECT_EQ (mlx::parseGuardedXml (lower.toRawUTF8(), lower.getNumBytesAsUTF8()), nullptr);

    const juce::String plain = "<?xml version=\"1.0\"?><R a=\"1\"><C/></R>";
    const auto xml = mlx::parseGuardedXml (plain.toRawUTF8(), plain.getNumBytesAsUTF8());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "R");
}

// Bytes that are not UTF-8 (a lead byte without its continuation bytes, 0xff) made the
// framework's parser read past the end of the text; such documents are ignored.
TEST (XmlGuard, TextThatIsNotUtf8IsIgnored)
{
    const std::string valid = "<?xml version=\"1.0\"?>\n<MLX_SETTINGS skin=\"dark\"/>";
    EXPECT_NE (mlx::parseGuardedXml (valid.data(), valid.size()), nullptr);

    for (const std::string bad : { std::string ("<?xml v\xff\xff\xff\xff\xff\xff\xff\xff" "ersion=\"1.0\"?><A/>"),
                                   std::string ("<MLX_SETTINGS skin=\"\xe2\x82\"/>"),
                                   std::string ("<A/>\xc3") })
        EXPECT_EQ (mlx::parseGuardedXml (bad.data(), bad.size()), nullptr) << bad;
}

// A processing instruction after text inside an element sent the framework's parser
// into an endless loop; only the leading declaration is let through.
TEST (XmlGuard, ProcessingInstructionsPastTheDeclarationAreIgnored)
{
    const std::string declared = "<?xml version=\"1.0\"?><A x=\"1\">text</A>";
    EXPECT_NE (mlx::parseGuardedXml (declared.data(), declared.size()), nullptr);
    for (const std::string bad : { std::string ("<A>text<?pi data?>more</A>"),
                                   std::string ("<?xml version=\"1.0\"?><A>t<?xml version=\"1.0\"?></A>") })
        EXPECT_EQ (mlx::parseGuardedXml (bad.data(), bad.size()), nullptr) << bad;
}

TEST (PatternText, ReadsPatternsAndRefusesOversizedOrDeepText)
{
    auto p = mlx::defaultPattern();
    p.lanes[Lane::note].length = 5;
    p.lanes[Lane::note].values[3] = 7.0f;
    EXPECT_EQ (mlx::patternFromText (mlx::patternToJson (p)), p);

    const mlx::Pattern blank;
    EXPECT_EQ (mlx::patternFromText ("not json"), blank);
    EXPECT_EQ (mlx::patternFromText (""), blank);

    // Deeper than object, lane, values: never handed to the recursive parser.
    EXPECT_EQ (mlx::patternFromText (repeat ("[", 200000)), blank);
    EXPECT_EQ (mlx::patternFromText ("{\"note\":{\"len\":4,\"v\":[[1]]}}"), blank);
    EXPECT_EQ (mlx::patternFromText ("{\"s\":\"[[[[{{{{\",\"note\":{\"len\":4,\"v\":[3]}}").lanes[Lane::note].values[0], 3.0f);

    // A valid pattern padded past 64 KiB is refused as a whole.
    const auto padded = mlx::patternToJson (p).dropLastCharacters (1) + ",\"pad\":\"" + repeat ("x", 65536) + "\"}";
    EXPECT_EQ (mlx::patternFromText (padded), blank);
}
