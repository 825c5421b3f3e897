#include "ui/theme/JsonReading.h"

#include <algorithm>

namespace zib::ui::json
{
namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

// Walks the text the way juce::JSON's parser splits it into strings and the
// rest (strings open with " or ', a backslash takes the next character, a NUL
// ends everything) and answers whether the parser may be let loose on it:
// no nesting beyond kMaxDepth and no integer whose digits overflow 64 bits.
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
            // The parser gathers an integer in 64 bits before it looks for a
            // fraction; 18 digits always fit, more may wrap around.
            const char* start = p;
            while (isDigit (p[1]))
                ++p;
            const auto digits = p - start + 1;
            const char next = p[1];
            const bool integer = next != '.' && next != 'e' && next != 'E';
            if (digits > 18 && integer)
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
