// libFuzzer target for the AIFF/AIFF-C header check: no input may crash, hang
// or trip a sanitizer, and what it takes must be consistent with the bytes:
// whole frames within the file, a format it names as playable, the chunk ids
// it would hide inside the file and in ascending order.
//
// Build as the other targets (see wave_header.cpp); run with the dictionary
// of chunk ids, e.g.
//   build-fuzz/tests/fuzz/fuzz_aiff_header -dict=tests/fuzz/aiff_header.dict -max_len=4096 -runs=5000000
#include "core/AiffHeader.h"
#include "HeaderInvariants.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    velka::fuzz::checkHeaderInvariants (zib::velka::aiff::check (data, size), size);
    return 0;
}
