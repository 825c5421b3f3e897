#pragma once

// The check an AIFF or AIFF-C file passes before a decoder is let near it,
// the twin of the WAV check (core/WaveHeader.h) and reporting in its terms.
// It walks the chunks as an AIFF reader does and refuses what cannot be
// played or would make a reader spin or allocate without end: no "COMM"
// before the "SSND", 0 or more than 64 channels, a rate outside 1 kHz to
// 768 kHz, a sample format other than 8/16/24/32-bit integer (big- or
// little-endian) or 32-bit float, a chunk running past the end of the file,
// marker or comment counts that do not fit their chunk, and too many chunks.
// The "SSND" chunk alone may run past the end (a cut-short recording); the
// frames are then what the file holds. It names every chunk but "COMM" and
// "SSND", so the caller can hide them from the reader (whose marker and
// comment loops trust the counts). Plain C++; any thread.

#include "core/WaveHeader.h"

namespace zib::velka::aiff
{
using wave::Header;
using wave::ReadAt;
using wave::Verdict;

// Markers in a "MARK" chunk, notes in a "COMT" chunk: a sampler uses a few.
inline constexpr std::uint32_t kMaxMarkers = wave::kMaxMarkers;

// Verdict::notWave here means not a FORM AIFF/AIFC file: some other format's
// to judge.
Header check (const ReadAt& read, std::uint64_t fileSize);
// A whole file held in memory.
Header check (const void* bytes, std::size_t size);
} // namespace zib::velka::aiff
