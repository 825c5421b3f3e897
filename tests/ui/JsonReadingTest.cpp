// The guarded JSON reader every outside document goes through: deep nesting
// refused before juce::JSON recurses, the size cap checked before reading,
// objects told from arrays, and texts it must still read as juce::JSON does.

#include "ui/theme/JsonReading.h"

#include "support/HostileJson.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace json = zib::ui::json;
using velka::test::nested;

namespace
{
// What the tests tell apart in a parse result. Refused text and a bare scalar at the top share
// none, because the reader hands back a void var for both.
enum class Kind
{
    none,
    object,
    array
};

// Asks for an object before an array and expects whatever is left to be void. A number or string
// handed back by the reader therefore fails here instead of passing quietly as none.
Kind kindOf (const juce::var& v)
{
    if (json::isObject (v))
        return Kind::object;
    if (v.isArray())
        return Kind::array;
    EXPECT_TRUE (v.isVoid());
    return Kind::none;
}
} // namespace

// Runs each text through both overloads of parse, the juce::String one and the pointer-and-length
// one, which have to agree on the kind.
TEST (JsonReading, ReadsWhatJuceReadsAndRefusesWhatWouldBreakIt)
{
    struct Case
    {
        const char* name;
        std::string text;
        Kind kind;
    };
    // The depth limit lies between 512 and 513, so the 5000 brackets held in strings would be
    // refused if they were counted. In the case with '"', a scan blind to single quotes would take
    // the double quote as opening a string and miss the 100000 levels after it. Digits are limited
    // by count, not value: 18 nines fit in a signed 64-bit integer and 19 do not, while the
    // exponent 1234567890 is refused although it would fit in 32 bits.
    const Case cases[] = {
        { "object", R"({"a": [1, {"b": "c"}], "d": 2.5})", Kind::object },
        { "array", "[1, 2]", Kind::array },
        { "single-quoted string, as juce::JSON allows", "['x']", Kind::array },
        { "trailing text after the value is ignored, as juce::JSON does", "{} tail", Kind::object },
        { "scalar at the top", "12", Kind::none },
        { "not JSON", "<html>", Kind::none },
        { "empty", "", Kind::none },
        { "512 levels", nested (512), Kind::array },
        { "513 levels", nested (513), Kind::none },
        { "513 levels of objects", velka::test::nestedObjects (513), Kind::none },
        { "brackets inside strings do not count", "[\"" + std::string (5000, '[') + "\"]", Kind::array },
        { "escaped quotes do not end a string", "[\"\\\"" + std::string (5000, '{') + "\"]", Kind::array },
        { "a single quote inside a double-quoted string", "[\"it's\", " + nested (10) + "]", Kind::array },
        { "single quotes hide a double quote", "['\"', " + nested (100000) + "]", Kind::none },
        { "closing brackets cannot pay for later depth", std::string (1000, ']') + nested (100000), Kind::none },
        { "18 digits", R"({"a": 999999999999999999})", Kind::object },
        { "19 digits would wrap", R"({"a": 9999999999999999999})", Kind::none },
        { "negative 19 digits", R"({"a": -9999999999999999999})", Kind::none },
        // The parser gathers the digits before a '.' or an exponent into 64
        // bits too, and the exponent's into 32 bits; a fraction's it does not.
        { "19 digits before a fraction", R"({"a": 9999999999999999999.5})", Kind::none },
        { "19 digits before an exponent", R"({"a": 9999999999999999999e2})", Kind::none },
        { "18 digits, a long fraction and a 9-digit exponent",
          R"({"a": 999999999999999999.12345678901234567890123, "b": 1e400, "c": -2.5E-999999999, "d": 3e+123456789})", Kind::object },
        { "10-digit exponent", R"({"a": 1e1234567890})", Kind::none },
        { "10-digit signed exponent", R"({"a": 1.5E-1234567890})", Kind::none },
        { "digits in strings are text", R"({"a": "99999999999999999999999"})", Kind::object },
        { "100,000 levels", nested (100000), Kind::none },
        { "unterminated deep", std::string (200000, '{'), Kind::none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kindOf (json::parse (juce::String::fromUTF8 (c.text.data(), static_cast<int> (c.text.size())))), c.kind);
        EXPECT_EQ (kindOf (json::parse (c.text.data(), c.text.size())), c.kind);
    }

    // Accepted numbers keep the type juce::var gives them: 123 stays an int, while 5000000000 is
    // above the 32-bit maximum of 2147483647 and has to arrive as an int64 without wrapping.
    const auto value = json::parse (R"({"a": 123, "b": 5000000000, "c": 0.5, "d": "x"})");
    EXPECT_TRUE (value["a"].isInt());
    EXPECT_TRUE (value["b"].isInt64());
    EXPECT_EQ (static_cast<juce::int64> (value["b"]), 5000000000);
    EXPECT_DOUBLE_EQ (static_cast<double> (value["c"]), 0.5);
}

// Checks only the shape of each result, not which entries are refused. A scalar coming back from
// the top level would fail, as would a crash, which ends the whole run.
TEST (JsonReading, TheWholeHostileTableParsesOrIsRefusedWithoutACrash)
{
    for (const auto& c : velka::test::hostileJson (R"({"a": [1, 2], "b": "c"})"))
    {
        SCOPED_TRACE (c.name);
        const auto value = json::parse (c.text.data(), c.text.size());
        EXPECT_TRUE (value.isVoid() || value.isArray() || json::isObject (value));
    }
}

TEST (JsonReading, SizeCapIsCheckedBeforeAnythingIsRead)
{
    const zib::test::ScratchFolder scratch ("json-reading");
    const auto small = scratch.file ("small.json");
    small.replaceWithText (R"({"a": 1})");
    EXPECT_TRUE (json::isObject (json::parseFile (small)));
    EXPECT_TRUE (json::parseFile (small, 7).isVoid()) << "8 bytes against a cap of 7";
    // The juce::String overload takes the cap as its second argument too, and the same 8 bytes
    // exceed it.
    EXPECT_TRUE (json::parse (juce::String (R"({"a": 1})"), 7).isVoid());
    // A missing file and a folder both give a void var, so callers handle them just like refused
    // text.
    EXPECT_TRUE (json::parseFile (scratch.file ("missing.json")).isVoid());
    EXPECT_TRUE (json::parseFile (scratch.folder()).isVoid());

    // A sparse file far over the cap: refused by its size, never loaded.
    const auto huge = scratch.file ("huge.json");
    huge.replaceWithText ("{");
    // Extends the one-byte file without writing the added bytes. This is an ASSERT because a file
    // still holding only "{" is malformed and would come back void as well, so the check below
    // would pass without testing the cap.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), json::kMaxBytes * 64), 0);
    EXPECT_TRUE (json::parseFile (huge).isVoid());

    // A byte-order mark as juce::File::loadFileAsString reads it.
    const auto withMark = scratch.file ("mark.json");
    withMark.replaceWithText (R"({"a": 1})", false, true);
    EXPECT_EQ (static_cast<int> (json::parseFile (withMark)["a"]), 1);
}

TEST (JsonReading, ObjectsAreToldFromArrays)
{
    const auto array = json::parse ("[1]");
    EXPECT_TRUE (array.isObject()) << "the trap: juce::var says yes for arrays";
    EXPECT_FALSE (json::isObject (array));
    EXPECT_TRUE (json::isObject (json::parse ("{}")));

    for (const auto* text : { "[]", "", "12", "{]" })
    {
        SCOPED_TRACE (text);
        // An array, an empty text, a scalar and malformed text all turn into an object with no
        // properties, so a caller can look up keys without testing for null first.
        const auto object = json::objectOrEmpty (json::parse (juce::String (text)));
        ASSERT_NE (object.getDynamicObject(), nullptr);
        EXPECT_EQ (object.getDynamicObject()->getProperties().size(), 0);
    }
    const auto kept = json::parse (R"({"k": 1})");
    // A real object is passed through, not copied: both vars point to the same DynamicObject.
    EXPECT_EQ (json::objectOrEmpty (kept).getDynamicObject(), kept.getDynamicObject());

    const auto value = json::parse (R"({"s": "text", "n": 12, "o": {}, "a": []})");
    EXPECT_EQ (json::stringOf (value, "s"), "text");
    // No conversion takes place: the number 12 gives the fallback, not "12", and so do an object,
    // an array and an absent key.
    for (const auto* key : { "n", "o", "a", "missing" })
        EXPECT_EQ (json::stringOf (value, key, "fallback"), "fallback") << key;
    // The key is looked up only in objects; an array that contains the text "s" still gives the
    // fallback.
    EXPECT_EQ (json::stringOf (json::parse ("[\"s\"]"), "s", "fallback"), "fallback");
}
