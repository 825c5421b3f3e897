/*
 * Checks JsonValue and lastJsonValue purely through visible results: exact error texts and
 * offsets, decoded bytes, accessor fallbacks and the text that dump() writes. Several tests loop
 * over a local table and stream the input into the failure message, so a broken row identifies
 * itself. Parse failures arrive as std::runtime_error and are turned into plain strings for
 * comparison. One test changes process-wide state, the C locale and LOCPATH, and relies on a guard
 * object to put both back on every exit path.
 */
#include "core/JsonValue.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

using zib::velka::JsonValue;
using zib::velka::lastJsonValue;

namespace
{
// The message of the parse failure, or "" when the text parses.
std::string parseError (const std::string& text)
{
    // The parsed value is thrown away because only success or failure matters here. An exception
    // not derived from std::runtime_error passes through and fails the calling test.
    try
    {
        JsonValue::parse (text);
    }
    catch (const std::runtime_error& e)
    {
        // The text is copied into the returned string, since what() points into an exception that
        // ends with this handler.
        return e.what();
    }
    return {};
}

std::string dumpNumber (double x)
{
    return JsonValue (x).dump();
}
// Goes through the C library, so its decimal separator follows the active locale. That makes it
// the control that shows whether a locale switch took effect.
std::string formatWithPrintf (double x)
{
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%g", x);
    return buffer;
}

// Switches the C locale to one with a decimal comma for the test's duration.
// When none is installed it compiles German into a private folder with
// localedef (part of Debian's locales package) and points LOCPATH at it.
class CommaDecimalLocale
{
public:
    // Passing nullptr only queries the current locale. The result must be copied, because later
    // setlocale calls may overwrite the buffer it points to.
    CommaDecimalLocale() : saved_ (std::setlocale (LC_ALL, nullptr))
    {
        // The first installed locale wins; folder_ then stays empty and LOCPATH untouched, leaving
        // only the locale itself to undo.
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8" })
            if (std::setlocale (LC_ALL, name) != nullptr)
            {
                active_ = true;
                return;
            }
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velka-locale-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            return;
        folder_ = pattern;
        // The slash in the output path makes localedef write into that folder instead of the
        // system's locale archive.
        const std::string command = "localedef -i de_DE -f UTF-8 " + folder_ + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system (command.c_str()) != 0)
            return;
        if (const char* old = std::getenv ("LOCPATH"))
            savedLocPath_ = old;
        // Set before the outcome of setlocale is known, so LOCPATH is put back even if the
        // compiled locale can't be activated.
        setLocPath_ = true;
        setenv ("LOCPATH", folder_.c_str(), 1);
        active_ = std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr;
    }

    // Also covers tests that leave early through a failed ASSERT or a skip. The folder is removed
    // only after LOCPATH has stopped pointing at it.
    ~CommaDecimalLocale()
    {
        restore();
        if (! folder_.empty())
        {
            std::error_code ignored;
            // The error_code overload reports file system errors without throwing, which matters
            // inside a destructor.
            std::filesystem::remove_all (folder_, ignored);
        }
    }

    bool active() const { return active_; }

    // May be called early and then again by the destructor: setting the same locale twice changes
    // nothing, and setLocPath_ lets the environment be restored only once.
    void restore()
    {
        std::setlocale (LC_ALL, saved_.c_str());
        if (! setLocPath_)
            return;
        setLocPath_ = false;
        if (savedLocPath_.has_value())
            setenv ("LOCPATH", savedLocPath_->c_str(), 1);
        else
            unsetenv ("LOCPATH");
    }

private:
    std::string saved_;
    std::string folder_;
    // Empty means LOCPATH was not set at all, which is different from being set to an empty
    // string; restore() then removes the variable.
    std::optional<std::string> savedLocPath_;
    bool setLocPath_ = false;
    bool active_ = false;
};
} // namespace

TEST (JsonParse, ErrorsCarryExactMessageAndOffset)
{
    struct Case
    {
        std::string text;
        std::string message;
    };
    // Offsets count bytes from zero, but their anchor depends on the error. A missing separator is
    // reported one past the offending character: in "[1 2]" the 2 sits at offset 3 and the message
    // says 4. An unexpected character is reported at its own position, as with ']' at 3 in "[1,]".
    // A bad number is reported after the whole run of number characters, so "1.2.3" gives 5.
    const Case cases[] = {
        { "", "unexpected end of input at offset 0" },
        { "   ", "unexpected end of input at offset 3" },
        { "\"\\x\"", "invalid escape '\\x' at offset 3" },
        { "\"abc", "unterminated string at offset 4" },
        { "\"ab\\", "unterminated escape at offset 4" },
        { "\"\\u12", "truncated unicode escape at offset 3" },
        { "tru", "expected 'true' at offset 3" },
        { "trUe", "expected 'true' at offset 2" },
        { "fals", "expected 'false' at offset 4" },
        { "nul", "expected 'null' at offset 3" },
        { "{1:2}", "expected string key in object at offset 1" },
        { "{", "expected string key in object at offset 1" },
        { "{\"a\",1}", "expected ':' at offset 5" },
        { "{\"a\":1 \"b\":2}", "expected ',' or '}' in object at offset 8" },
        { "{\"a\":1,}", "expected string key in object at offset 7" },
        { "1 2", "trailing content at offset 2" },
        { "nullx", "trailing content at offset 4" },
        { "[1 2]", "expected ',' or ']' in array at offset 4" },
        { "[1,]", "unexpected character ']' at offset 3" },
        { "[1,", "unexpected end of input at offset 3" },
        { "[", "unexpected end of input at offset 1" },
        { "+1", "unexpected character '+' at offset 0" },
        { ".5", "unexpected character '.' at offset 0" },
        { "@", "unexpected character '@' at offset 0" },
        { "1e", "invalid number '1e' at offset 2" },
        { "--1", "invalid number '--1' at offset 3" },
        { "1.2.3", "invalid number '1.2.3' at offset 5" },
        { "-", "invalid number '-' at offset 1" },
        { "[1e+]", "invalid number '1e+' at offset 4" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseError (c.text), c.message) << "text: " << c.text;
}

TEST (JsonParse, AcceptedNumberForms)
{
    struct Case
    {
        std::string text;
        double value;
    };
    // Several spellings are looser than strict JSON: a bare trailing point, leading zeros and
    // "-.5". The "-0" row can't check the sign, because -0.0 compares equal to 0.0.
    const Case cases[] = {
        { "1.", 1.0 }, { "007", 7.0 }, { "-.5", -0.5 }, { "-0", 0.0 }, { "1E3", 1000.0 },
        { "2.5e-1", 0.25 }, { "1e+2", 100.0 }, { "  42  ", 42.0 }, { "1e-400", 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto v = JsonValue::parse (c.text);
        EXPECT_EQ (v.type, JsonValue::kNumber) << c.text;
        EXPECT_EQ (v.number, c.value) << c.text;
    }
    // Overflow yields a signed infinity and not a parse error; dumping infinities and reading them
    // back depends on this.
    EXPECT_EQ (JsonValue::parse ("1e999").number, std::numeric_limits<double>::infinity());
    EXPECT_EQ (JsonValue::parse ("-1e999").number, -std::numeric_limits<double>::infinity());
    // Leading zeros must not hide the overflow: the value is 1e-7 times 1e999, about 1e992, still
    // far above the range of double.
    EXPECT_EQ (JsonValue::parse ("0.0000001e999").number, std::numeric_limits<double>::infinity());
    // This exponent has more digits than a 64-bit integer can hold, and must still underflow to
    // zero.
    EXPECT_EQ (JsonValue::parse ("12345e-99999999999999999999").number, 0.0);
}

TEST (JsonParse, StructuresLiteralsAndDuplicates)
{
    // With a repeated key the last value wins and a single entry remains.
    const auto v = JsonValue::parse (" { \"a\" : 1 , \"a\" : 2 } ");
    ASSERT_EQ (v.type, JsonValue::kObject);
    ASSERT_EQ (v.object.size(), 1u);
    EXPECT_EQ (v.at ("a").asNumber (0), 2.0);
    EXPECT_EQ (v.dump(), "{\n  \"a\": 2\n}");

    EXPECT_EQ (JsonValue::parse ("[]").type, JsonValue::kArray);
    EXPECT_EQ (JsonValue::parse ("{}").type, JsonValue::kObject);
    EXPECT_EQ (JsonValue::parse ("[ ]").dump(), "[]");
    EXPECT_EQ (JsonValue::parse ("{ }").dump(), "{}");

    const auto mixed = JsonValue::parse ("[true,false,null,\"s\",[1],{\"k\":{}}]");
    // Asserted, not just expected, because the lines below index up to element 5.
    ASSERT_EQ (mixed.array.size(), 6u);
    EXPECT_TRUE (mixed.array[0].asBool (false));
    EXPECT_FALSE (mixed.array[1].asBool (true));
    EXPECT_EQ (mixed.array[2].type, JsonValue::kNull);
    EXPECT_EQ (mixed.array[3].asString(), "s");
    EXPECT_EQ (mixed.array[4].asArray().size(), 1u);
    EXPECT_TRUE (mixed.array[5].at ("k").asObject().empty());
    // The emptiness check above isn't enough, since a const asObject() on a non-object also comes
    // back empty.
    EXPECT_EQ (mixed.array[5].at ("k").type, JsonValue::kObject);
}

TEST (JsonParse, StringEscapesAreDecodedBytewise)
{
    struct Case
    {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        { "\"\\u00e9\"", "\xC3\xA9" },
        { "\"\\ud83d\\ude00\"", "\xED\xA0\xBD\xED\xB8\x80" },
        { "\"\\u0041\\u007f\"", "A\x7F" },
        { "\"\\u12x4z\"", std::string ("\x12", 1) + "z" },
        { "\"\\uzzzz\"", std::string (1, '\0') },
        { "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t" },
        { "\"raw\x01\xFF\"", "raw\x01\xFF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (JsonValue::parse (c.text).asString(), c.bytes) << c.text;
}

TEST (JsonParse, DeepNestingFailsCleanly)
{
    // The brackets at offsets 0 to 511 open the 512 permitted levels, so the one at offset 512 is
    // refused.
    const std::string deep (100000, '[');
    EXPECT_EQ (parseError (deep), "nesting deeper than 512 levels at offset 512");

    const std::string deepObjects = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i)
            s += "{\"a\":";
        return s;
    }();
    // Each object level takes five characters, so the offset differs from the array case and only
    // the text is matched.
    EXPECT_NE (parseError (deepObjects).find ("nesting deeper than 512 levels"), std::string::npos);

    // The limit itself still parses.
    const std::string atLimit = std::string (JsonValue::kMaxDepth, '[') + std::string (JsonValue::kMaxDepth, ']');
    EXPECT_EQ (parseError (atLimit), "");
}

TEST (JsonAccess, FallbacksAndConversions)
{
    // Conversion to integer truncates toward zero, so -2.9 becomes -2 and not -3.
    const JsonValue number (-2.9);
    EXPECT_EQ (number.asInt (0), -2);
    EXPECT_EQ (number.asBool (true), true);
    EXPECT_EQ (number.asString ("x"), "x");

    // An array, a number and an object without the key behave alike: at() yields a null value, so
    // a chained accessor ends in its fallback.
    const JsonValue missingFrom[] = { JsonValue (std::vector<JsonValue> { 1 }), JsonValue (3),
                                      JsonValue::parse ("{\"b\":1}") };
    for (const auto& v : missingFrom)
    {
        EXPECT_EQ (v.at ("a").type, JsonValue::kNull);
        EXPECT_EQ (v.at ("a").asNumber (7), 7.0);
        EXPECT_FALSE (v.has ("a"));
    }

    // Saturating integer conversion: no undefined behaviour at the extremes.
    struct Case
    {
        double x;
        long long expected;
    };
    const Case ints[] = {
        { 1e300, std::numeric_limits<long long>::max() },
        { -1e300, std::numeric_limits<long long>::min() },
        { std::numeric_limits<double>::infinity(), std::numeric_limits<long long>::max() },
        { -std::numeric_limits<double>::infinity(), std::numeric_limits<long long>::min() },
        { 3.99, 3 },
    };
    for (const auto& c : ints)
        EXPECT_EQ (JsonValue (c.x).asInt (0), c.expected) << c.x;
    // NaN has no nearest limit to clamp to, so it takes the fallback just as a string does.
    EXPECT_EQ (JsonValue (std::nan ("")).asInt (5), 5);
    EXPECT_EQ (JsonValue ("text").asInt (5), 5);
}

TEST (JsonAccess, StringFallbackReferencesStayValid)
{
    const JsonValue notString (1);
    // A temporary fallback comes back by value, never as a dangling reference.
    const std::string& fromTemporary = notString.asString (std::string ("fallback text long enough to allocate"));
    // Binding the returned value to a const reference extends its life to the end of the test.
    EXPECT_EQ (fromTemporary, "fallback text long enough to allocate");

    const std::string keep = "kept";
    // A named fallback is returned by reference to the caller's own object, which must therefore
    // outlive the result.
    EXPECT_EQ (&notString.asString (keep), &keep);
    const std::string empty;
    // An empty fallback is the exception: the result is the same string the call without arguments
    // returns, not the caller's variable.
    EXPECT_EQ (&notString.asString (empty), &notString.asString());
    EXPECT_EQ (notString.asString(), "");

    const JsonValue text ("abc");
    EXPECT_EQ (&text.asString (keep), &text.string);
}

TEST (JsonAccess, MutatingAccessorsChangeType)
{
    JsonValue v (5);
    // On a non-const value asArray() converts in place; the old number 5 does not become an
    // element, so the size is 1 after this push.
    v.asArray().push_back (JsonValue (true));
    EXPECT_EQ (v.type, JsonValue::kArray);
    ASSERT_EQ (v.asArray().size(), 1u);
    v.asArray().push_back (JsonValue (false));
    EXPECT_EQ (v.asArray().size(), 2u); // already an array: kept

    v.asObject()["x"] = JsonValue ("y");
    EXPECT_EQ (v.type, JsonValue::kObject);
    EXPECT_EQ (v.at ("x").asString(), "y");

    // The const reference selects the const overloads, which can't convert and give empty
    // containers for a number.
    const JsonValue& constView = JsonValue (3);
    EXPECT_TRUE (constView.asArray().empty());
    EXPECT_TRUE (constView.asObject().empty());
}

TEST (JsonWrite, NumbersStringsAndLayout)
{
    struct Case
    {
        double x;
        std::string text;
    };
    // Output keeps six significant digits, so dumping can lose precision: 123456789.5 becomes
    // 1.23457e+08. The same rounding hides the float error in 0.8f, and negative zero loses its
    // sign.
    const Case numbers[] = {
        { 3, "3" }, { -7, "-7" }, { 2.5, "2.5" }, { 0.1234567, "0.123457" }, { 1e20, "1e+20" },
        { 1e300, "1e+300" }, { -0.0, "0" }, { 0.8f, "0.8" }, { 1e-7, "1e-07" }, { 123456789.5, "1.23457e+08" },
    };
    for (const auto& c : numbers)
        EXPECT_EQ (dumpNumber (c.x), c.text) << c.x;

    // The literal is split after \x01 because a hex escape takes every following hex digit, and c
    // is one.
    EXPECT_EQ (JsonValue (std::string ("a\tb\x01" "c\xC3\xA9")).dump(), "\"a\\tb\\u0001c\xC3\xA9\"");
    EXPECT_EQ (JsonValue::escape ("\"\\/\b\f\n\r\x7F\x1F"), "\\\"\\\\/\\u0008\\u000c\\n\\r\x7F\\u001f");

    JsonValue doc;
    // Inserted before "a" on purpose of order: the output below lists keys sorted, not in
    // insertion order.
    doc.asObject()["b"] = 1.5;
    doc.asObject()["a"] = JsonValue (std::vector<JsonValue> { true });
    EXPECT_EQ (doc.dump(), "{\n  \"a\": [\n    true\n  ],\n  \"b\": 1.5\n}");
    EXPECT_EQ (JsonValue().dump(), "null");
    EXPECT_EQ (JsonValue (nullptr).dump(), "null");
}

TEST (JsonWrite, NonFiniteNumbersStayParseable)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const double x : { inf, -inf, std::nan ("") })
    {
        const std::string text = dumpNumber (x);
        ASSERT_EQ (parseError (text), "") << text;
        const auto back = JsonValue::parse (text);
        // NaN comes back as null, whereas infinities must survive as numbers with their sign.
        if (std::isnan (x))
            EXPECT_EQ (back.type, JsonValue::kNull);
        else
            EXPECT_EQ (back.number, x);
    }
}

TEST (JsonWrite, CommaDecimalLocaleWritesTheSameText)
{
    const auto document = JsonValue::parse ("{\"a\":[0.8,2.5,1e-07,1234567.25],\"b\":-0.125}");
    // Must be taken before the guard below is constructed, so it holds the text written under the
    // original locale.
    const std::string before = document.dump();

    CommaDecimalLocale locale;
    if (! locale.active())
        GTEST_SKIP() << "no comma-decimal locale available";
    ASSERT_EQ (formatWithPrintf (0.5), "0,5"); // the locale really is in force
    const std::string after = document.dump();
    // Parsing runs under the comma locale too; a reader that followed the locale would stop at the
    // point and lose .125.
    const double reparsed = JsonValue::parse (before).at ("b").asNumber (0);
    locale.restore();

    EXPECT_EQ (after, before);
    // Equality alone would also hold if both texts were wrong in the same way, so the decimal
    // point is checked directly.
    EXPECT_NE (before.find ("0.8"), std::string::npos);
    EXPECT_EQ (reparsed, -0.125);
}

TEST (JsonWrite, ParsedTextRoundTrips)
{
    // The text must already be in the writer's own layout for this to hold: two-space indents,
    // sorted keys, and empty containers on one line.
    const std::string text = "{\n  \"k\\\"ey\": [\n    1,\n    -2.5,\n    \"x\\ny\",\n    {},\n    []\n  ],\n"
                             "  \"z\": null\n}";
    EXPECT_EQ (JsonValue::parse (text).dump(), text);
}

TEST (LastJsonValue, CutsToLastCompleteValue)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    // The result is the last bracketed span whose nesting returns to zero, with brackets inside
    // strings ignored, even after an escaped quote. If nothing closes, the whole text comes back
    // with outer whitespace trimmed, as with 42. Since only depth counts, "{[}]" closes at its
    // final character and is returned whole.
    const Case cases[] = {
        { "some text\n{\"a\":1}\n{\"b\":[1,2]}\n", "{\"b\":[1,2]}" },
        { "}{[", "}{[" },
        { "}{]", "{]" }, // a stray closer is ignored; kinds are not matched
        { "    ", "" },
        { "{\"s\":\"}\"}", "{\"s\":\"}\"}" },
        { "{\"s\":\"\\\"}\"}trailing", "{\"s\":\"\\\"}\"}" },
        { "[1,2] word", "[1,2]" },
        { " \t42\r\n", "42" },
        { "{\"a\":1} garbage {\"b\":2}", "{\"b\":2}" },
        { "{\"unclosed\": [1", "{\"unclosed\": [1" },
        { "{[}]", "{[}]" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lastJsonValue (c.text), c.expected) << "text: " << c.text;
}
