#pragma once

// What any header check (WAV, AIFF) must keep, whatever bytes it was given:
// the chunk ids it would hide inside the file and in ascending order, and for
// a playable file a format it names as playable and whole frames within the
// file. A broken rule ends the fuzzer with abort().

#include "core/WaveHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace velka::fuzz
{
inline void checkHeaderInvariants (const zib::velka::wave::Header& header, std::size_t size)
{
    namespace wave = zib::velka::wave;
    (void) wave::describe (header.verdict);

    for (std::size_t i = 1; i < header.otherChunkIds.size(); ++i)
        if (header.otherChunkIds[i] <= header.otherChunkIds[i - 1])
            std::abort();
    for (const auto id : header.otherChunkIds)
        if (id >= size)
            std::abort();
    if (! header.playable())
        return;

    const auto bytesPerFrame = static_cast<std::uint64_t> (header.channels) * static_cast<std::uint64_t> (header.bitsPerSample / 8);
    if (header.channels < 1 || header.channels > wave::kMaxChannels || bytesPerFrame == 0
        || header.sampleRate < wave::kMinSampleRate || header.sampleRate > wave::kMaxSampleRate
        || (header.isFloat && header.bitsPerSample != 32) || header.frames == 0
        || header.dataOffset > size || header.frames > (size - header.dataOffset) / bytesPerFrame)
        std::abort();
}
} // namespace velka::fuzz
