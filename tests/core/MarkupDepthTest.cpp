// The check that lets an XML text through to a recursive parser only when it
// nests within the bound and holds nothing a lenient parser would read
// differently from the count.

#include "core/MarkupDepth.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using zib::velka::kMaxMarkupDepth;
using zib::velka::markupIsSafeToParse;

// Passes the length explicitly, so a NUL inside the string reaches the check instead of ending the
// text on the way there.
bool safe (const std::string& text, int maxDepth = kMaxMarkupDepth)
{
    return markupIsSafeToParse (text.data(), text.size(), maxDepth);
}

// Wraps `middle` in `depth` elements, so nested (2) gives `<e n="0"><e n="1"></e></e>`. Each start
// tag carries a quoted attribute, so the check has to read past it to find the end of the tag.
std::string nested (int depth, const std::string& middle = {})
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e n=\"" + std::to_string (i) + "\">";
    text += middle;
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    return text;
}

TEST (MarkupDepth, SettingsFilesAndOrdinaryXmlPass)
{
    const char* texts[] = {
        "",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP deviceType=&quot;ALSA&quot;/&gt;\"/>\r\n"
        "  <VALUE name=\"filterState\" val=\"1234.AbCd+/==\"/>\r\n</PROPERTIES>\r\n",
        "<a b='single' c=\"x > y < z\"><!-- a <comment> --><![CDATA[<not><elements>]]><?pi <x>?>text &amp; &#60; &#x3C;</a>",
        "<a\n\tb = \"1\"\n/>",
        "<free:name.x_1 attr-1=\"é\">café</free:name.x_1>", // UTF-8 in values and text
        "<a/><b/><c/>",
    };
    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (safe (text));
    }
}

TEST (MarkupDepth, DepthUpToTheBoundPassesAndOneMoreIsRefused)
{
    // The bound is inclusive: with a bound of 3, three levels pass and the fourth is refused.
    EXPECT_TRUE (safe (nested (3), 3));
    EXPECT_FALSE (safe (nested (4), 3));
    EXPECT_TRUE (safe (nested (kMaxMarkupDepth)));
    EXPECT_FALSE (safe (nested (kMaxMarkupDepth + 1)));
    EXPECT_FALSE (safe (nested (50000)));
    // Self-closing elements and closed siblings never add up.
    std::string siblings;
    for (int i = 0; i < 5000; ++i)
        siblings += "<VALUE name=\"k\" val=\"v\"/><x></x>";
    // 10000 elements go by here, yet no more than two are open at once: PROPERTIES and one child.
    EXPECT_TRUE (safe ("<PROPERTIES>" + siblings + "</PROPERTIES>"));
    // Unclosed elements count as open.
    std::string unclosed;
    for (int i = 0; i < kMaxMarkupDepth + 1; ++i)
        unclosed += "<a>";
    EXPECT_FALSE (safe (unclosed));
}

TEST (MarkupDepth, RefusesWhatALenientParserWouldReadOtherwise)
{
    // The first two texts declare entities, whose expansion could add elements that a count over
    // the raw text never sees. &#x110000; is one past U+10FFFF, the last Unicode code point. The
    // rest are malformed references, tags and attributes, constructs that never end, and end tags
    // that are stray or cut short.
    const char* texts[] = {
        "<!DOCTYPE a [<!ENTITY x \"<b><b><b>\">]><a>&x;</a>",
        "<!ENTITY x \"y\">",
        "<a>&unknown;</a>",
        "<a>&amp</a>",
        "<a b=\"&#x110000;\"/>",
        "<a b=\"&#1234567890123;\"/>",
        "<a b=\"&#;\"/>",
        "<a>&#xZZ;</a>",
        "< a>",
        "<a b=1>",
        "<a b>",
        "<a b=\"1\"c=\"2\">",
        "<a <b>>",
        "<a é=\"1\">",
        "<a b=\"unclosed>",
        "<a><!-- unclosed",
        "<a><![CDATA[ unclosed",
        "<a><? unclosed",
        "</a>",
        "<a></a",
    };
    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (safe (text));
    }
}

TEST (MarkupDepth, TextEndsAtItsFirstNul)
{
    std::string text = "<a/>";
    text += '\0';
    // These levels are far over the bound, so the text passes only if counting stops at the NUL
    // before them.
    text += nested (100000);
    EXPECT_TRUE (markupIsSafeToParse (text.data(), text.size()));
    EXPECT_TRUE (markupIsSafeToParse (nullptr, 0));
    // A null pointer counts as empty text only together with size 0; with a claimed length it is
    // refused.
    EXPECT_FALSE (markupIsSafeToParse (nullptr, 3));
}
} // namespace
