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

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    namespace wave = zib::velka::wave;
    const auto header = wave::check (data, size);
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
