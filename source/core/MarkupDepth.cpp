/*
 * Checks markup text in one forward pass, without building a tree, and returns true only when the
 * scan reaches the end and elements nest no deeper than a given limit. markupIsSafeToParse picks a
 * scanner by the characters at the current position, and the scanner returns the position just
 * past what it accepted, or npos. An npos stops the main loop and becomes the false result, so a
 * scanner's result must be tested before it is used as an index.
 */
#include "core/MarkupDepth.h"

#include <cstring>
#include <string_view>

namespace zib::velka
{
namespace
{
constexpr auto npos = std::string_view::npos;

bool isSpace (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isNameStart (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
bool isNameChar (char c) noexcept { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

bool startsWithIgnoringCase (std::string_view text, std::size_t at, std::string_view word) noexcept
{
    // Needs at <= text.size(), or the subtraction wraps; afterReference meets this by passing the
    // place after an existing '&'. Only text is lowered, so word must be given in lower case.
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
    {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

// The position after a character reference starting at text[at] ('&'), or
// npos when it is not one of the forms every parser reads alike.
std::size_t afterReference (std::string_view text, std::size_t at) noexcept
{
    const auto start = at + 1;
    for (const std::string_view name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        if (startsWithIgnoringCase (text, start, name))
            return start + name.size();

    if (start >= text.size() || text[start] != '#')
        return npos;
    const bool hex = start + 1 < text.size() && (text[start + 1] == 'x' || text[start + 1] == 'X');
    // These limits keep code from overflowing: 8 hex digits stay below 2^32 and 12 decimal digits
    // below 10^12. Leading zeros count towards them.
    const std::size_t maxDigits = hex ? 8 : 12;
    std::size_t i = start + (hex ? 2 : 1);
    unsigned long long code = 0;
    std::size_t digits = 0;
    for (; i < text.size() && (hex ? isHexDigit (text[i]) : isDigit (text[i])); ++i)
    {
        if (++digits > maxDigits)
            return npos;
        const char c = text[i];
        const unsigned value = isDigit (c) ? static_cast<unsigned> (c - '0')
                                           : static_cast<unsigned> ((c | 0x20) - 'a' + 10);
        code = code * (hex ? 16u : 10u) + value;
    }
    constexpr unsigned long long kLastCodePoint = 0x10ffff;
    if (digits == 0 || i >= text.size() || text[i] != ';' || code > kLastCodePoint)
        return npos;
    return i + 1;
}

std::size_t skipSpace (std::string_view text, std::size_t i) noexcept
{
    while (i < text.size() && isSpace (text[i]))
        ++i;
    return i;
}

std::size_t skipName (std::string_view text, std::size_t i) noexcept
{
    if (i >= text.size() || ! isNameStart (text[i]))
        return npos;
    while (i < text.size() && isNameChar (text[i]))
        ++i;
    return i;
}

struct Tag
{
    std::size_t end = npos; // just after the closing '>'
    bool selfClosing = false;
};

// A start tag whose name begins at text[i]: name, then name="value" pairs
// (either quote), then '>' or "/>". Values may hold any text but their
// quote, with well-formed references only.
Tag readStartTag (std::string_view text, std::size_t i) noexcept
{
    i = skipName (text, i);
    while (i != npos && i < text.size())
    {
        const auto afterSpace = skipSpace (text, i);
        if (afterSpace >= text.size())
            return {};
        if (text[afterSpace] == '>')
            return { afterSpace + 1, false };
        // Both endings may directly follow a name or a closing quote, so they are tested before
        // the white space rule. compare() throws for a start past the end, hence the size test
        // first.
        if (text.compare (afterSpace, 2, "/>") == 0)
            return { afterSpace + 2, true };
        if (afterSpace == i) // attributes are separated by white space
            return {};

        i = skipName (text, afterSpace);
        if (i == npos)
            return {};
        i = skipSpace (text, i);
        if (i >= text.size() || text[i] != '=')
            return {};
        i = skipSpace (text, i + 1);
        if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
            return {};
        const char quote = text[i++];
        // A bad reference sets i to npos, which also ends this loop, so npos is ruled out below
        // together with a missing closing quote.
        while (i < text.size() && text[i] != quote)
            i = text[i] == '&' ? afterReference (text, i) : i + 1;
        if (i == npos || i >= text.size())
            return {};
        ++i;
    }
    return {};
}

// The position just after the first `terminator` at or after from, or npos.
std::size_t after (std::string_view text, std::size_t from, std::string_view terminator) noexcept
{
    const auto found = text.find (terminator, from);
    return found == npos ? npos : found + terminator.size();
}
} // namespace

bool markupIsSafeToParse (const char* data, std::size_t size, int maxDepth) noexcept
{
    if (data == nullptr)
        return size == 0;
    // Text counts only up to the first null byte; what follows it is not examined.
    const auto* nul = static_cast<const char*> (std::memchr (data, 0, size));
    const std::string_view text (data, nul != nullptr ? static_cast<std::size_t> (nul - data) : size);

    int depth = 0;
    std::size_t i = 0;
    while (i != npos && i < text.size())
    {
        const char c = text[i];
        if (c == '&')
        {
            i = afterReference (text, i);
            continue;
        }
        if (c != '<')
        {
            ++i;
            continue;
        }

        // Comments and CDATA sections share their first two characters with declarations, so they
        // must be recognised before the declaration test. Each search starts after the opening
        // mark, so the dashes that open a comment cannot also close it.
        if (text.compare (i, 4, "<!--") == 0)
            i = after (text, i + 4, "-->");
        else if (text.compare (i, 9, "<![CDATA[") == 0)
            i = after (text, i + 9, "]]>");
        else if (text.compare (i, 2, "<?") == 0)
            i = after (text, i + 2, "?>");
        else if (text.compare (i, 2, "<!") == 0)
            return false; // a declaration
        else if (text.compare (i, 2, "</") == 0)
        {
            // Refusing a closing tag with nothing open keeps depth from going below zero, which
            // would let later elements nest past the limit.
            if (depth == 0)
                return false;
            --depth;
            i = after (text, i + 2, ">");
        }
        else
        {
            // The element counts before its tag is read, so a self-closing one needs room at its
            // level too: with a limit of 2, an empty c inside b inside a is refused. Otherwise the
            // decrement below frees that level again for its siblings.
            if (++depth > maxDepth)
                return false;
            const auto tag = readStartTag (text, i + 1);
            if (tag.selfClosing)
                --depth;
            i = tag.end;
        }
    }
    // Stopped early: something unterminated or malformed.
    return i != npos;
}
} // namespace zib::velka
