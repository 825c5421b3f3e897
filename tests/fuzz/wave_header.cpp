// libFuzzer target for the RIFF/WAVE header check: no input may crash, hang
// or trip a sanitizer, and what it takes must be consistent with the bytes:
// whole frames within the file, a format it names as playable, the chunk ids
// it would hide inside the file and in ascending order.
//
// Build with clang (-DVELKA_FUZZ=ON instruments the libraries too):
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVELKA_FUZZ=ON -DVELKA_WITH_JUCE=OFF -DVELKA_TESTS=OFF
// Run with the dictionary of chunk ids, e.g.
//   build-fuzz/tests/fuzz/fuzz_wave_header -dict=tests/fuzz/wave_header.dict -max_len=4096 -runs=5000000
#include "core/WaveHeader.h"
#include "HeaderInvariants.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    velka::fuzz::checkHeaderInvariants (zib::velka::wave::check (data, size), size);
    return 0;
}
