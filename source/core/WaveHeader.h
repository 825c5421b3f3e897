#pragma once

// The check a RIFF/WAVE (or RF64) file passes before a decoder is let near
// it. It walks the chunks as a WAV reader does and refuses what cannot be
// played or would make a reader spin or allocate without end: no format
// before the data, 0 or more than 64 channels, a rate outside 1 kHz to
// 768 kHz, a sample format other than 8/16/24/32-bit integer or 32-bit float,
// a block align that does not match, a chunk running past the end of the
// file, loop or cue counts that do not fit their chunk, and too many chunks.
// The data chunk alone may run past the end (a cut-short recording); the
// frames are then what the file holds. It also names the chunks a decoder
// need not read (everything but the format and the data), so the caller can
// hide them. Plain C++; any thread; reads only through the caller's function.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zib::velka::wave
{
inline constexpr int kMaxChannels = 64;
inline constexpr std::uint32_t kMinSampleRate = 1000;
inline constexpr std::uint32_t kMaxSampleRate = 768000;
// Far above any real file; a walk over more is refused rather than spun.
inline constexpr int kMaxChunks = 4096;
// Loops in a "smpl" chunk, points in a "cue " chunk: a sampler uses a few.
inline constexpr std::uint32_t kMaxMarkers = 4096;

enum class Verdict : std::uint8_t
{
    playable,
    notWave,            // not a RIFF/RF64 WAVE file (AIFF check: not AIFF): some other format's to judge
    truncated,          // shorter than its own header
    noFormat,           // no "fmt " chunk before the data, or one too short
    unsupportedFormat,  // not 8/16/24/32-bit integer or 32-bit float samples
    badChannels,        // 0 or more than kMaxChannels
    badSampleRate,      // outside kMinSampleRate..kMaxSampleRate
    badBlockAlign,      // bytes per frame other than channels x bytes per sample
    duplicateChunk,     // a second "fmt " or "data" chunk
    chunkPastEnd,       // a chunk other than the data runs past the end of the file
    badMarkerChunk,     // a "smpl" or "cue " chunk (AIFF: "MARK", "COMT") whose count does not fit its size
    tooManyChunks,
    noData,             // no "data" chunk, or not one whole frame in it
};

struct Header
{
    Verdict verdict = Verdict::notWave;
    int channels = 0;
    std::uint32_t sampleRate = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    std::uint64_t dataOffset = 0;
    // Whole frames the file holds, never more than the data chunk claims.
    std::uint64_t frames = 0;
    // File offsets of the four-byte ids of the chunks other than the format
    // and the data, in ascending order.
    std::vector<std::uint64_t> otherChunkIds;

    bool playable() const noexcept { return verdict == Verdict::playable; }
};

// Reads up to size bytes at the offset into `into`; returns how many it read.
using ReadAt = std::function<std::size_t (std::uint64_t offset, void* into, std::size_t size)>;

// Reads from a whole file held in memory (which must outlive the function).
ReadAt readFromMemory (const void* bytes, std::size_t size);

Header check (const ReadAt& read, std::uint64_t fileSize);
// A whole file held in memory.
Header check (const void* bytes, std::size_t size);

// Why a file was refused, in a few English words ("" when playable).
const char* describe (Verdict verdict) noexcept;
} // namespace zib::velka::wave
