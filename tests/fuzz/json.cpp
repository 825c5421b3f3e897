// libFuzzer target for the JSON parser, writer and lastJsonValue: no input may
// crash, hang or trip a sanitizer, and whatever parses must write text that
// parses again.
//
// Build with clang (-DVELKA_FUZZ=ON instruments the libraries too):
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVELKA_FUZZ=ON -DVELKA_WITH_JUCE=OFF -DVELKA_TESTS=OFF
// Run on a copy of the seeds, e.g. cp -r tests/fuzz/corpus /tmp/json-corpus &&
//   build-fuzz/tests/fuzz/fuzz_json -max_total_time=300 -max_len=16384 /tmp/json-corpus
#include "core/JsonValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    (void) zib::velka::lastJsonValue (text);

    zib::velka::JsonValue value;
    try
    {
        value = zib::velka::JsonValue::parse (text);
    }
    catch (const std::runtime_error&)
    {
        return 0;
    }

    const std::string written = value.dump();
    try
    {
        const auto again = zib::velka::JsonValue::parse (written);
        (void) again.dump();
    }
    catch (const std::runtime_error&)
    {
        std::abort(); // the writer produced text its own parser refuses
    }
    return 0;
}
