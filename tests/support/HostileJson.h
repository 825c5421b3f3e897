#pragma once

// Texts that a file or a server could hand a JSON reader to break it: deep
// nesting (the parser recursing past the stack), arrays where objects are
// expected, wrong value types, numbers beyond every range and documents cut
// off part way. Every reader test runs its reader over the whole table.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace velka::test
{
struct HostileJson
{
    std::string name;
    std::string text;
};

inline std::string nested (int depth, char open = '[', char close = ']', const std::string& middle = {})
{
    return std::string (static_cast<size_t> (depth), open) + middle + std::string (static_cast<size_t> (depth), close);
}

// depth levels of {"a": ... }.
inline std::string nestedObjects (int depth)
{
    std::string text;
    text.reserve (static_cast<size_t> (depth) * 7);
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += "1";
    text.append (static_cast<size_t> (depth), '}');
    return text;
}

// Cuts of a document at several places, each a text of its own.
inline std::vector<HostileJson> truncations (const std::string& name, const std::string& whole)
{
    std::vector<HostileJson> cuts;
    for (size_t at : { size_t (1), whole.size() / 4, whole.size() / 2, whole.size() - 1 })
        if (at > 0 && at < whole.size())
            cuts.push_back ({ name + " cut at " + std::to_string (at), whole.substr (0, at) });
    return cuts;
}

// The table, with `valid` (a document the reader accepts) spliced into
// the cases that need one: wrapped deep, cut short, and under wrong types.
inline std::vector<HostileJson> hostileJson (const std::string& valid)
{
    std::vector<HostileJson> cases {
        { "empty", "" },
        { "white space", "  \r\n\t " },
        { "not JSON", "<html>" },
        { "array", "[]" },
        { "array of objects", "[{}, {\"a\": 1}]" },
        { "null", "null" },
        { "number", "12" },
        { "string", "\"text\"" },
        { "empty object", "{}" },
        { "arrays 10,000 deep", nested (10000) },
        { "arrays 100,000 deep", nested (100000) },
        { "arrays 60,000 deep, unclosed", std::string (60000, '[') },
        { "objects 10,000 deep", nestedObjects (10000) },
        { "objects 100,000 deep", nestedObjects (100000) },
        { "mixed 100,000 deep", [] {
              std::string t;
              for (int i = 0; i < 50000; ++i)
                  t += "[{\"k\":";
              return t;
          }() },
        // A single-quoted string juce::JSON reads as a string, holding a
        // double quote: a depth count that knew only double quotes would
        // think everything after it is text.
        { "quote trick", "['\"'," + nested (100000) + "]" },
        { "escaped quote trick", "[\"\\\"\"," + nested (100000) + "]" },
        { "valid document nested 100,000 deep", nested (100000, '[', ']', valid) },
        { "huge integers", R"({"a": 123456789012345678901234567890, "b": -99999999999999999999999})" },
        { "huge and tiny doubles", R"({"a": 1e400, "b": -1e400, "c": 1e-400, "d": 123456789012345678901234567890.5})" },
        { "wrong types", R"({"a": {}, "b": [], "c": true, "d": null, "e": "text", "f": -1})" },
        { "control characters", std::string ("{\"a\": \"") + '\x01' + "\x7f\"}" },
        { "invalid UTF-8", "{\"a\": \"\xff\xfe\xc0\"}" },
        { "bad unicode escape", R"({"a": "\uZZZZ"})" },
        { "trailing noise", valid + "]]]}}}" },
        { "two documents", valid + valid },
    };
    for (auto& cut : truncations ("valid document", valid))
        cases.push_back (std::move (cut));
    return cases;
}

// The same object with every member's value replaced by one of another type.
inline std::vector<HostileJson> wrongTypes (const juce::StringArray& keys)
{
    std::vector<HostileJson> cases;
    for (const auto* value : { "{}", "[]", "[1, 2]", "{\"x\": 1}", "123", "-1e308", "true", "null", "\"text\"",
                               "99999999999999999999" })
    {
        std::string text = "{";
        for (int i = 0; i < keys.size(); ++i)
            text += (i > 0 ? ", \"" : "\"") + keys[i].toStdString() + "\": " + value;
        text += "}";
        cases.push_back ({ std::string ("every member ") + value, text });
    }
    return cases;
}
} // namespace velka::test
