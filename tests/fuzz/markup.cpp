// libFuzzer target for the XML nesting check that guards juce::XmlDocument:
// no input may crash, hang or trip a sanitizer, and the check answers alike
// whether the text ends at its size or at a NUL byte placed there.
//
// Build as fuzz_wave_header (see there); run e.g.
//   build-fuzz/tests/fuzz/fuzz_markup -max_len=8192 -runs=2000000
#include "core/MarkupDepth.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    const bool safe = zib::velka::markupIsSafeToParse (text, size, 8);
    std::string terminated (text, size);
    terminated += '\0';
    terminated += "<a><a><a><a><a><a><a><a><a><a>";
    if (zib::velka::markupIsSafeToParse (terminated.data(), terminated.size(), 8) != safe)
        std::abort();
    return 0;
}
