#pragma once

// The one way the JUCE side reads JSON that came from outside (files, server
// replies, stored snapshots). juce::JSON::parse recurses once per nesting
// level without a limit, so a few kilobytes of brackets overflow the stack;
// these functions refuse such a document before it is parsed, refuse texts
// over a size cap, and tell objects from arrays (juce::var::isObject is true
// for both). Any thread: they touch nothing but their arguments.

#include <juce_core/juce_core.h>

#include <cstddef>

namespace zib::ui::json
{
// The same bound as the core's own parser; the system's documents nest a few
// levels deep.
inline constexpr int kMaxDepth = 512;
// Far above any document the system writes (themes, kits, projects).
inline constexpr juce::int64 kMaxBytes = 16 * 1024 * 1024;

// The top-level object or array of text; void when the text is not JSON, is
// larger than maxBytes, nests deeper than kMaxDepth or holds an integer too
// large for 64 bits (juce::JSON would wrap it around).
juce::var parse (const juce::String& text, juce::int64 maxBytes = kMaxBytes);
juce::var parse (const char* utf8, std::size_t size, juce::int64 maxBytes = kMaxBytes);
// The file's document; void when it is missing, unreadable or larger than
// maxBytes (the size is checked before anything is read).
juce::var parseFile (const juce::File& file, juce::int64 maxBytes = kMaxBytes);

// A JSON object, not an array.
bool isObject (const juce::var& value);
// value itself when it is an object, else a new empty object: settings files
// that hold anything else count as empty.
juce::var objectOrEmpty (const juce::var& value);

// The member as a string, or fallback when it is missing or not a string
// (a number or an object is never printed as text).
juce::String stringOf (const juce::var& object, const juce::Identifier& key, const juce::String& fallback = {});
} // namespace zib::ui::json
