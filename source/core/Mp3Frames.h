#pragma once

// How many sample frames an MPEG audio (MP3) file can decode to, told from its
// frame headers rather than from a frame count a "Xing" or "Info" header
// claims: an ID3v2 tag is skipped, then every frame header whose frame lies
// whole within the file counts its samples (1,152, 576 or 384); bytes that
// are no frame are stepped over one at a time, as a decoder looks for its
// next frame. Free-format frames (no bit rate given) cannot be sized and are
// not counted. Plain C++; any thread; reads only through the caller's
// function, in blocks, so a walk costs one pass over the file.

#include "core/WaveHeader.h"

#include <cstdint>

namespace zib::velka::mp3
{
struct Frames
{
    std::uint64_t frames = 0;    // sample frames of every whole frame found
    std::uint64_t mpegFrames = 0; // the frames themselves
    std::uint32_t sampleRate = 0; // of the first frame found; 0 for none
};

Frames count (const wave::ReadAt& read, std::uint64_t fileSize);

// Where the sound starts: after an ID3v2 tag (which FLAC files may carry
// too), else 0.
std::uint64_t soundStart (const wave::ReadAt& read, std::uint64_t fileSize);
} // namespace zib::velka::mp3
