/*
 * Turns JSON text into a JsonValue tree, gives access to that tree and writes it back as indented
 * text. Parsing goes through a Parser made for one call: readValue looks at the next byte and
 * picks a reader, arrays and objects come back to readValue for their contents, and one shared
 * position moves forward until parseDocument finds only white space left. A failure leaves by
 * exception, so no partial tree is returned. The const accessors answer a wrong type with a
 * fallback or a shared empty value, and dumpTo walks the tree recursively, appending to one
 * string.
 */
#include "core/JsonValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace zib::velka
{
namespace
{
// Statics like this one are built on first use and live until program exit, so const accessors can
// return a reference even when the value holds nothing of that type.
const std::string& emptyString()
{
    static const std::string empty;
    return empty;
}

const std::vector<JsonValue>& emptyArray()
{
    static const std::vector<JsonValue> empty;
    return empty;
}

const std::map<std::string, JsonValue>& emptyObject()
{
    static const std::map<std::string, JsonValue> empty;
    return empty;
}

const JsonValue& nullValue()
{
    static const JsonValue null;
    return null;
}

// 2^63: the first double above the 64-bit integer range.
constexpr double kInt64Limit = 9223372036854775808.0;

// Truncation toward zero that saturates instead of being undefined.
long long saturatingTruncate (double x)
{
    // The bounds differ on purpose: 2^63 is one more than the largest long long, while -2^63 is
    // exactly the smallest and can be cast. NaN fails both tests and would reach the cast, so
    // callers must screen it out first, as asInt and appendNumber do.
    if (x >= kInt64Limit)
        return std::numeric_limits<long long>::max();
    if (x < -kInt64Limit)
        return std::numeric_limits<long long>::min();
    return static_cast<long long> (x);
}

bool isWhite (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

int hexDigit (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Checks the usual decimal notation: optional minus, digits with an optional
// fraction (at least one digit around the point), optional exponent.
bool isValidNumberToken (std::string_view t)
{
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-')
        ++i;
    // Digits on both sides of the point are added up, so "-.5" and "5." pass while "-" and "-."
    // leave the count at 0 and are refused.
    std::size_t mantissaDigits = 0;
    while (i < t.size() && isDigit (t[i]))
        ++i, ++mantissaDigits;
    if (i < t.size() && t[i] == '.')
    {
        ++i;
        while (i < t.size() && isDigit (t[i]))
            ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E'))
    {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < t.size() && isDigit (t[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return i == t.size();
}

// For a valid token whose value lies outside the double range: true when its
// magnitude is too large (becomes infinite), false when too small (becomes 0).
bool overflowsDouble (std::string_view t)
{
    // Finds the power of ten of the first nonzero digit without computing the value. For
    // "0.001e400" there is 1 integer digit and the first nonzero digit has index 3, so 1 - 3 - 1 +
    // 400 = 397: too large. "1e-400" gives 1 - 0 - 1 - 400 = -400: too small.
    std::size_t i = (! t.empty() && t[0] == '-') ? 1 : 0;
    long long integerDigits = 0;
    long long firstNonZero = -1; // index among all mantissa digits
    long long digitIndex = 0;
    bool inFraction = false;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i)
    {
        if (t[i] == '.')
        {
            inFraction = true;
            continue;
        }
        if (! inFraction)
            ++integerDigits;
        if (firstNonZero < 0 && t[i] != '0')
            firstNonZero = digitIndex;
        ++digitIndex;
    }
    constexpr long long kExponentCap = 1000000; // far past any double exponent
    long long exponent = 0;
    bool negative = false;
    if (i < t.size())
    {
        ++i;
        if (t[i] == '+' || t[i] == '-')
            negative = t[i++] == '-';
        // Clamping at each step keeps a very long exponent from overflowing long long while its
        // sign still decides the result.
        for (; i < t.size(); ++i)
            exponent = std::min (kExponentCap, exponent * 10 + (t[i] - '0'));
    }
    if (negative)
        exponent = -exponent;
    // Decimal order of magnitude of the leading significant digit.
    return integerDigits - firstNonZero - 1 + exponent > 0;
}

// Holds only a reference to the text, so a Parser must not outlive the string it was given. pos_
// never passes text_.size(), which the subtraction in readCodeUnit relies on.
class Parser
{
public:
    explicit Parser (const std::string& text) : text_ (text) {}

    JsonValue parseDocument()
    {
        JsonValue value = readValue (0);
        skipWhite();
        if (pos_ != text_.size())
            fail ("trailing content");
        return value;
    }

private:
    const std::string& text_;
    std::size_t pos_ = 0;

    // The offset is wherever pos_ stands: readers that test a byte before consuming it report that
    // byte, while a mismatch found through takeByte is reported one past it.
    [[noreturn]] void fail (const std::string& message) const
    {
        throw std::runtime_error (message + " at offset " + std::to_string (pos_));
    }

    bool atEnd() const { return pos_ >= text_.size(); }

    void skipWhite()
    {
        while (! atEnd() && isWhite (text_[pos_]))
            ++pos_;
    }

    char takeByte()
    {
        skipWhite();
        if (atEnd())
            fail ("unexpected end of input");
        return text_[pos_++];
    }

    void expectByte (char expected)
    {
        if (takeByte() != expected)
            fail (std::string ("expected '") + expected + "'");
    }

    // Dispatches on the first byte without consuming it; each reader expects pos_ to be on that
    // byte and leaves it just past the value. fail() does not return, so the function can end
    // without a return statement.
    JsonValue readValue (int depth)
    {
        skipWhite();
        if (atEnd())
            fail ("unexpected end of input");
        const char c = text_[pos_];
        switch (c)
        {
            case '"':
                return JsonValue (readString());
            case '[':
                return readArray (depth + 1);
            case '{':
                return readObject (depth + 1);
            case 't':
                readLiteral ("true");
                return JsonValue (true);
            case 'f':
                readLiteral ("false");
                return JsonValue (false);
            case 'n':
                readLiteral ("null");
                return JsonValue();
            default:
                break;
        }
        if (c == '-' || isDigit (c))
            return JsonValue (readNumber());
        fail (std::string ("unexpected character '") + c + "'");
    }

    void readLiteral (const char* literal)
    {
        // pos_ advances with each matching byte, so an error points at the first one that differs.
        // What follows the word is not examined: in "truex" the "x" is left for the caller to
        // refuse.
        for (const char* p = literal; *p != '\0'; ++p, ++pos_)
            if (atEnd() || text_[pos_] != *p)
                fail (std::string ("expected '") + literal + "'");
    }

    double readNumber()
    {
        const std::size_t start = pos_;
        if (text_[pos_] == '-')
            ++pos_;
        // Takes the longest run of characters that may occur in a number, in any order, and leaves
        // the grammar to isValidNumberToken. Thus "1-2" is refused as one bad number instead of
        // being read as 1 with something after it.
        while (! atEnd())
        {
            const char c = text_[pos_];
            if (! (isDigit (c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
                break;
            ++pos_;
        }
        const std::string_view token (text_.data() + start, pos_ - start);
        if (! isValidNumberToken (token))
            fail ("invalid number '" + std::string (token) + "'");

        // from_chars always reads the point, whatever the process locale.
        double value = 0.0;
        const auto [end, error] = std::from_chars (token.data(), token.data() + token.size(), value);
        // Out of range is not a parse error. from_chars leaves value unmodified in this case, so
        // the result is chosen here: "1e999" becomes infinity and "-1e-999" becomes negative zero.
        if (error == std::errc::result_out_of_range)
        {
            const bool negative = token[0] == '-';
            const double magnitude = overflowsDouble (token) ? std::numeric_limits<double>::infinity() : 0.0;
            return negative ? -magnitude : magnitude;
        }
        if (error != std::errc() || end != token.data() + token.size())
            fail ("invalid number '" + std::string (token) + "'");
        return value;
    }

    std::string readString()
    {
        expectByte ('"');
        std::string out;
        for (;;)
        {
            if (atEnd())
                fail ("unterminated string");
            const char c = text_[pos_++];
            if (c == '"')
                return out;
            if (c != '\\')
            {
                out += c;
                continue;
            }
            if (atEnd())
                fail ("unterminated escape");
            const char e = text_[pos_++];
            switch (e)
            {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': appendCodeUnit (out, readCodeUnit()); break;
                default:
                    fail (std::string ("invalid escape '\\") + e + "'");
            }
        }
    }

    // Four bytes read as hex up to the first non-hex byte; the position always
    // moves past all four.
    unsigned readCodeUnit()
    {
        constexpr std::size_t kCodeUnitBytes = 4;
        // Checking all four bytes up front means the loop below needs no end test of its own.
        if (text_.size() - pos_ < kCodeUnitBytes)
            fail ("truncated unicode escape");
        unsigned v = 0;
        for (std::size_t i = 0; i < kCodeUnitBytes; ++i)
        {
            const int d = hexDigit (text_[pos_ + i]);
            if (d < 0)
                break;
            v = v * 16 + static_cast<unsigned> (d);
        }
        pos_ += kCodeUnitBytes;
        return v;
    }

    // Each code unit on its own: surrogate halves are not combined.
    static void appendCodeUnit (std::string& out, unsigned v)
    {
        // The size of v selects one, two or three UTF-8 bytes. 0xE9 takes the middle branch: 0xC0
        // | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9. Four hex digits give at most 0xFFFF, so three
        // bytes are enough.
        if (v < 0x80)
        {
            out += static_cast<char> (v);
        }
        else if (v < 0x800)
        {
            out += static_cast<char> (0xC0 | (v >> 6));
            out += static_cast<char> (0x80 | (v & 0x3F));
        }
        else
        {
            out += static_cast<char> (0xE0 | (v >> 12));
            out += static_cast<char> (0x80 | ((v >> 6) & 0x3F));
            out += static_cast<char> (0x80 | (v & 0x3F));
        }
    }

    void checkDepth (int depth) const
    {
        // Runs before any contents are read, so the recursion stops at the limit: 512 nested
        // brackets pass and the 513th throws.
        if (depth > JsonValue::kMaxDepth)
            fail ("nesting deeper than " + std::to_string (JsonValue::kMaxDepth) + " levels");
    }

    JsonValue readArray (int depth)
    {
        checkDepth (depth);
        ++pos_; // the opening bracket
        // Built from an empty vector so that the type is kArray even when no element follows.
        JsonValue result (std::vector<JsonValue> {});
        skipWhite();
        if (! atEnd() && text_[pos_] == ']')
        {
            ++pos_;
            return result;
        }
        for (;;)
        {
            // A comma must be followed by another value, so "[1,]" fails in readValue on the
            // closing bracket.
            result.array.push_back (readValue (depth));
            const char c = takeByte();
            if (c == ',')
                continue;
            if (c == ']')
                return result;
            fail ("expected ',' or ']' in array");
        }
    }

    JsonValue readObject (int depth)
    {
        checkDepth (depth);
        ++pos_; // the opening brace
        JsonValue result (std::map<std::string, JsonValue> {});
        skipWhite();
        if (! atEnd() && text_[pos_] == '}')
        {
            ++pos_;
            return result;
        }
        for (;;)
        {
            skipWhite();
            if (atEnd() || text_[pos_] != '"')
                fail ("expected string key in object");
            std::string key = readString();
            expectByte (':');
            // The value is read completely before the map is touched, and std::move is only a
            // cast, so key is still intact meanwhile. A repeated key replaces the earlier value:
            // {"a":1,"a":2} yields 2.
            result.object.insert_or_assign (std::move (key), readValue (depth));
            const char c = takeByte();
            if (c == ',')
                continue;
            if (c == '}')
                return result;
            fail ("expected ',' or '}' in object");
        }
    }
};

void appendNumber (std::string& out, double x)
{
    // Non-finite values: infinities as exponents past the double range, which
    // the parser reads back as the same infinity; NaN has no JSON form, null.
    if (std::isnan (x))
    {
        out += "null";
        return;
    }
    if (std::isinf (x))
    {
        out += x > 0 ? "1e999" : "-1e999";
        return;
    }
    char buffer[64];
    // A value equal to its own truncation is written as an integer, so 3.0 gives "3" and negative
    // zero gives "0". Others get six significant digits: 0.12345678 becomes "0.123457", and 1e300,
    // which saturates and so compares unequal, becomes "1e+300".
    const long long asInteger = saturatingTruncate (x);
    // to_chars formats as printf in the "C" locale: "%lld" and "%.6g".
    const auto result = (x == static_cast<double> (asInteger))
                            ? std::to_chars (buffer, buffer + sizeof (buffer), asInteger)
                            : std::to_chars (buffer, buffer + sizeof (buffer), x, std::chars_format::general, 6);
    // Both formats stay well under 64 characters, so to_chars cannot run out of room and result.ec
    // needs no test.
    out.append (buffer, result.ptr);
}

constexpr int kSpacesPerLevel = 2;

void appendIndent (std::string& out, int depth)
{
    out.append (static_cast<std::size_t> (kSpacesPerLevel * std::max (depth, 0)), ' ');
}
} // namespace

bool JsonValue::asBool (bool fallback) const
{
    return type == kBool ? boolean : fallback;
}

double JsonValue::asNumber (double fallback) const
{
    return type == kNumber ? number : fallback;
}

long long JsonValue::asInt (long long fallback) const
{
    // NaN is turned away before the conversion; infinities go on and saturate.
    if (type != kNumber || std::isnan (number))
        return fallback;
    return saturatingTruncate (number);
}

const std::string& JsonValue::asString() const
{
    // Both operands are const lvalues of the same type, so the conditional yields a reference and
    // copies nothing. That reference is good only while this value is alive and its string
    // unchanged.
    return type == kString ? string : emptyString();
}

const std::string& JsonValue::asString (const std::string& fallback) const
{
    if (type == kString)
        return string;
    return fallback.empty() ? emptyString() : fallback;
}

std::string JsonValue::asString (std::string&& fallback) const
{
    // The member is const here and gets copied, while the fallback is moved into the result.
    return type == kString ? string : std::move (fallback);
}

const std::vector<JsonValue>& JsonValue::asArray() const
{
    return type == kArray ? array : emptyArray();
}

const std::map<std::string, JsonValue>& JsonValue::asObject() const
{
    return type == kObject ? object : emptyObject();
}

std::vector<JsonValue>& JsonValue::asArray()
{
    // Changing the type leaves the other fields as they were, so array may still hold elements
    // from a time when this value was an array. clear() drops them before they become meaningful
    // again.
    if (type != kArray)
    {
        type = kArray;
        array.clear();
    }
    return array;
}

std::map<std::string, JsonValue>& JsonValue::asObject()
{
    if (type != kObject)
    {
        type = kObject;
        object.clear();
    }
    return object;
}

const JsonValue& JsonValue::at (const std::string& key) const
{
    // A missing key and a member stored as null look the same to the caller; has() tells them
    // apart. Because the shared null answers a further at() with itself, lookups can be chained
    // without checks.
    if (type != kObject)
        return nullValue();
    const auto it = object.find (key);
    return it != object.end() ? it->second : nullValue();
}

bool JsonValue::has (const std::string& key) const
{
    return type == kObject && object.find (key) != object.end();
}

JsonValue JsonValue::parse (const std::string& text)
{
    return Parser (text).parseDocument();
}

std::string JsonValue::dump() const
{
    std::string out;
    dumpTo (out, kSpacesPerLevel, 0);
    return out;
}

// The caller has already written the indentation and any key in front, so only inner lines and the
// closing bracket are indented here. In {"a":[1]} the 1 is at depth 2, four spaces in, and its
// closing bracket at depth 1, two spaces in.
void JsonValue::dumpTo (std::string& out, int indent, int depth) const
{
    switch (type)
    {
        case kBool:
            out += boolean ? "true" : "false";
            return;
        case kNumber:
            appendNumber (out, number);
            return;
        case kString:
            out += '"';
            out += escape (string);
            out += '"';
            return;
        case kArray:
        {
            if (array.empty())
            {
                out += "[]";
                return;
            }
            out += "[\n";
            for (std::size_t i = 0; i < array.size(); ++i)
            {
                appendIndent (out, depth + 1);
                array[i].dumpTo (out, indent, depth + 1);
                if (i + 1 < array.size())
                    out += ',';
                out += '\n';
            }
            appendIndent (out, depth);
            out += ']';
            return;
        }
        case kObject:
        {
            if (object.empty())
            {
                out += "{}";
                return;
            }
            out += "{\n";
            // Map iteration offers no index, so a countdown finds the last member, which gets no
            // comma. Members come out in key order, not in the order they were parsed.
            std::size_t remaining = object.size();
            for (const auto& [key, value] : object)
            {
                appendIndent (out, depth + 1);
                out += '"';
                out += escape (key);
                out += "\": ";
                value.dumpTo (out, indent, depth + 1);
                if (--remaining > 0)
                    out += ',';
                out += '\n';
            }
            appendIndent (out, depth);
            out += '}';
            return;
        }
        default:
            out += "null";
            return;
    }
}

std::string JsonValue::escape (const std::string& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve (text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char> (c);
        switch (c)
        {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20)
                {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0x0F];
                }
                else
                {
                    out += c;
                }
        }
    }
    return out;
}

std::string lastJsonValue (const std::string& text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    std::size_t start = 0;
    std::size_t lastStart = 0;
    std::size_t lastLength = 0;
    bool found = false;

    // Each return to depth 0 overwrites the previous find. In {}[1]{ the first pair is recorded,
    // [1] at offset 2 with length 3 replaces it, and the last brace never closes, so [1] is
    // returned. Both bracket kinds share one counter and are not matched, so the result can still
    // fail to parse.
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // Brackets inside strings must not count. A backslash shields exactly the next byte, so an
        // escaped quote does not end the string and an escaped backslash does not shield what
        // follows it.
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (depth == 0)
                start = i;
            ++depth;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            if (--depth == 0)
            {
                lastStart = start;
                lastLength = i - start + 1;
                found = true;
            }
        }
    }

    if (found)
        return text.substr (lastStart, lastLength);

    // Without a completed bracket pair, a bare number or a cut-off document comes back whole apart
    // from its outer white space. Text of white space alone gives an empty string.
    const auto isTrimmed = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isTrimmed (text[first]))
        ++first;
    while (last > first && isTrimmed (text[last - 1]))
        --last;
    return text.substr (first, last - first);
}
} // namespace zib::velka
