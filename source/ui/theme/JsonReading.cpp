#include "ui/theme/JsonReading.h"

#include <algorithm>

namespace zib::ui::json
{
namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

// juce::JSON gathers the digits before a number's '.' or exponent into a
// 64-bit integer whatever follows them (18 digits always fit), and the
// exponent's digits into a 32-bit int (9 always fit). A fraction's digits
// are never multiplied.
constexpr long kMaxIntegerDigits = 18;
constexpr long kMaxExponentDigits = 9;

// The most digits the parser may meet in the run that starts at `start`,
// judged by what precedes it; text is where the walk began.
long maxDigitsOfRunAt (const char* text, const char* start)
{
    const char before = start > text ? start[-1] : ' ';
    if (before == '.')
        return -1; // a fraction: no limit
    const bool signed_ = before == '+' || before == '-';
    const char beforeSign = signed_ && start - 1 > text ? start[-2] : ' ';
    const bool exponent = before == 'e' || before == 'E' || (signed_ && (beforeSign == 'e' || beforeSign == 'E'));
    return exponent ? kMaxExponentDigits : kMaxIntegerDigits;
}

// Walks the text the way juce::JSON's parser splits it into strings and the
// rest (strings open with " or ', a backslash takes the next character, a NUL
// ends everything) and answers whether the parser may be let loose on it:
// no nesting beyond kMaxDepth and no digit run the parser would overflow.
// Where this walk and the parser could disagree, the parser has already
// stopped with a syntax error, so the depth seen here is never below the
// parser's.
bool isSafeToParse (const char* text)
{
    int depth = 0;
    char quote = 0;
    for (const char* p = text; *p != 0; ++p)
    {
        const char c = *p;
        if (quote != 0)
        {
            if (c == '\\')
            {
                if (*++p == 0)
                    return true;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            depth = std::max (depth - 1, 0);
        }
        else if (isDigit (c))
        {
            const char* start = p;
            while (isDigit (p[1]))
                ++p;
            const long most = maxDigitsOfRunAt (text, start);
            if (most >= 0 && p - start + 1 > most)
                return false;
        }
    }
    return true;
}
} // namespace

juce::var parse (const juce::String& text, juce::int64 maxBytes)
{
    if (static_cast<juce::int64> (text.getNumBytesAsUTF8()) > maxBytes)
        return {};
    if (! isSafeToParse (text.toRawUTF8()))
        return {};
    juce::var result;
    if (juce::JSON::parse (text, result).failed())
        return {};
    return result;
}

juce::var parse (const char* utf8, std::size_t size, juce::int64 maxBytes)
{
    if (utf8 == nullptr || static_cast<juce::int64> (size) > maxBytes)
        return {};
    return parse (juce::String::fromUTF8 (utf8, static_cast<int> (size)), maxBytes);
}

juce::var parseFile (const juce::File& file, juce::int64 maxBytes)
{
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return {};
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};
    // Like juce::File::loadFileAsString: a byte-order mark picks UTF-16.
    return parse (juce::String::createStringFromData (data.getData(), static_cast<int> (data.getSize())), maxBytes);
}

bool isObject (const juce::var& value) { return value.getDynamicObject() != nullptr; }

juce::var objectOrEmpty (const juce::var& value)
{
    return isObject (value) ? value : juce::var (new juce::DynamicObject());
}

juce::String stringOf (const juce::var& object, const juce::Identifier& key, const juce::String& fallback)
{
    const auto* o = object.getDynamicObject();
    if (o == nullptr)
        return fallback;
    const auto& value = o->getProperty (key);
    return value.isString() ? value.toString() : fallback;
}
} // namespace zib::ui::json
