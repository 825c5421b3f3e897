// libFuzzer target for the AIFF/AIFF-C header check: no input may crash, hang
// or trip a sanitizer, and what it takes must be consistent with the bytes:
// whole frames within the file, a format it names as playable, the chunk ids
// it would hide inside the file and in ascending order.
//
// Build as the other targets (see wave_header.cpp); run with the dictionary
// of chunk ids, e.g.
//   build-fuzz/tests/fuzz/fuzz_aiff_header -dict=tests/fuzz/aiff_header.dict -max_len=4096 -runs=5000000
#include "core/AiffHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    namespace aiff = zib::velka::aiff;
    namespace wave = zib::velka::wave;
    const auto header = aiff::check (data, size);
    (void) wave::describe (header.verdict);

    for (std::size_t i = 1; i < header.otherChunkIds.size(); ++i)
        if (header.otherChunkIds[i] <= header.otherChunkIds[i - 1])
            std::abort();
    for (const auto id : header.otherChunkIds)
        if (id >= size)
            std::abort();
    if (! header.playable())
        return 0;

    const auto bytesPerFrame = static_cast<std::uint64_t> (header.channels) * static_cast<std::uint64_t> (header.bitsPerSample / 8);
    if (header.channels < 1 || header.channels > wave::kMaxChannels || bytesPerFrame == 0
        || header.sampleRate < wave::kMinSampleRate || header.sampleRate > wave::kMaxSampleRate
        || (header.isFloat && header.bitsPerSample != 32) || header.frames == 0
        || header.dataOffset > size || header.frames > (size - header.dataOffset) / bytesPerFrame)
        std::abort();
    return 0;
}
