#pragma once

// Whether an XML text may be handed to a recursive XML parser
// (juce::XmlDocument recurses once per element level, so deep nesting
// overflows the stack). The check accepts a plain subset of XML: elements
// with quoted attributes, text, comments, CDATA sections, processing
// instructions and the predefined and numeric character references. It
// refuses declarations (a DTD brings entities and outside files with it),
// other entity references (a lenient parser skips text up to the next ';'
// for them, which would hide elements from the count), anything malformed
// inside a tag, and elements deeper than the bound. A text that passes nests
// exactly as deep as the parser descends. Any thread; no allocation.

#include "core/JsonValue.h"

#include <cstddef>

namespace zib::velka
{
// The JSON readers' bound; the XML the system meets (settings files) nests
// a few levels.
inline constexpr int kMaxMarkupDepth = JsonValue::kMaxDepth;

// The text ends at its first NUL byte, as it does for juce::String.
bool markupIsSafeToParse (const char* text, std::size_t size, int maxDepth = kMaxMarkupDepth) noexcept;
} // namespace zib::velka
