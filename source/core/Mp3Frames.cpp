/*
 * Walks an MPEG audio file from header to header and adds up the samples its frames stand for,
 * without decoding sound. The walk starts behind a leading ID3v2 tag, asks a forward-moving block
 * buffer for four bytes at a time, and lets the header's own fields give the distance to the next
 * frame. Where no usable header is found it moves on by one byte.
 */
#include "core/Mp3Frames.h"

#include <algorithm>
#include <vector>

namespace zib::velka::mp3
{
namespace
{
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kTagHeaderBytes = 10; // "ID3", version, flags, size
constexpr std::size_t kBlockBytes = 64 * 1024;

enum Version : int { mpeg25 = 0, reserved = 1, mpeg2 = 2, mpeg1 = 3 };

// Kilobits per second by [MPEG-1?][layer 1..3 - 1][index].
constexpr int kBitRates[2][3][15] = {
    { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
      { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
      { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } },
    { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
      { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
      { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
};
// Indexed by the Version value, then by the header's rate index; the zero row keeps the reserved
// version's place.
constexpr std::uint32_t kRates[4][3] = { { 11025, 12000, 8000 }, { 0, 0, 0 }, { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };

struct FrameHeader
{
    std::uint32_t bytes = 0;
    std::uint32_t samples = 0;
    std::uint32_t rate = 0;
};

// A frame header's size and samples; bytes 0 when it is none (or free format).
FrameHeader parse (const std::uint8_t* h) noexcept
{
    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
        return {};
    const int version = (h[1] >> 3) & 3;
    const int layer = 4 - ((h[1] >> 1) & 3); // 1..3; 4 is reserved
    const int bitRateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const std::uint32_t padding = (h[2] >> 1) & 1;
    // These tests must precede the table lookups: layer 4 and bit rate index 15 lie outside
    // kBitRates, rate index 3 lies outside kRates, and the reserved version would give a divisor
    // of 0.
    if (version == reserved || layer == 4 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
        return {};
    const bool isMpeg1 = version == mpeg1;
    const auto bitRate = static_cast<std::uint32_t> (kBitRates[isMpeg1 ? 1 : 0][layer - 1][bitRateIndex]) * 1000;
    const auto rate = kRates[version][rateIndex];

    FrameHeader frame;
    frame.rate = rate;
    if (layer == 1)
    {
        frame.samples = 384;
        // Layer 1 counts in slots of four bytes, so the division is cut to whole slots first: 384
        // kbit/s at 44100 Hz gives 104 slots, 416 bytes, or 420 with padding.
        frame.bytes = (12 * bitRate / rate + padding) * 4;
    }
    else
    {
        const bool halfFrame = layer == 3 && ! isMpeg1;
        frame.samples = halfFrame ? 576 : 1152;
        // Layer 3 at 128 kbit/s and 44100 Hz in MPEG-1 gives 144 * 128000 / 44100 = 417 bytes, 418
        // with padding.
        frame.bytes = (halfFrame ? 72 : 144) * bitRate / rate + padding;
    }
    return frame;
}

// Reads the file a block at a time, for a walk that moves forward.
class Blocks
{
public:
    // Keeps a reference to the read function, which must outlive this object. A pointer returned
    // by at holds only until a later call refills the block.
    Blocks (const wave::ReadAt& read, std::uint64_t fileSize) : read_ (read), fileSize_ (fileSize) {}

    // The n (at most a block's worth) bytes at pos, or null past the end.
    const std::uint8_t* at (std::uint64_t pos, std::size_t n)
    {
        // Testing pos first keeps the subtraction from wrapping below zero.
        if (pos > fileSize_ || fileSize_ - pos < n)
            return nullptr;
        // A refill starts at pos itself, so a header that straddles the end of the held block is
        // read again in one piece.
        if (pos < start_ || pos + n > start_ + held_)
        {
            start_ = pos;
            held_ = read_ (pos, block_.data(), block_.size());
            if (held_ < n)
                return nullptr;
        }
        return block_.data() + (pos - start_);
    }

private:
    const wave::ReadAt& read_;
    const std::uint64_t fileSize_;
    std::vector<std::uint8_t> block_ = std::vector<std::uint8_t> (kBlockBytes);
    std::uint64_t start_ = 0;
    std::size_t held_ = 0;
};

// Where the sound starts: after an ID3v2 tag (and its footer), else at 0.
std::uint64_t afterTag (Blocks& blocks)
{
    const auto* head = blocks.at (0, kTagHeaderBytes);
    if (head == nullptr || head[0] != 'I' || head[1] != 'D' || head[2] != '3')
        return 0;
    constexpr std::uint8_t kFooterFlag = 0x10;
    std::uint64_t size = 0;
    // The tag size has seven bits per byte, highest first: 0, 0, 2, 1 is 2 * 128 + 1 = 257. It
    // leaves out the header and the footer, which are added below.
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (head[i] & 0x7f);
    return kTagHeaderBytes + size + ((head[5] & kFooterFlag) != 0 ? kTagHeaderBytes : 0);
}
} // namespace

Frames count (const wave::ReadAt& read, std::uint64_t fileSize)
{
    Frames found;
    if (! read)
        return found;
    Blocks blocks (read, fileSize);
    for (auto pos = afterTag (blocks); pos < fileSize;)
    {
        const auto* bytes = blocks.at (pos, kHeaderBytes);
        if (bytes == nullptr)
            break;
        const auto frame = parse (bytes);
        // The lower bound also catches the 0 that parse returns for no frame, which would
        // otherwise stop the walk from advancing. A frame cut off by the end of the file is not
        // counted.
        if (frame.bytes < kHeaderBytes || frame.bytes > fileSize - pos)
        {
            ++pos;
            continue;
        }
        if (found.sampleRate == 0)
            found.sampleRate = frame.rate;
        found.frames += frame.samples;
        ++found.mpegFrames;
        pos += frame.bytes;
    }
    return found;
}

std::uint64_t soundStart (const wave::ReadAt& read, std::uint64_t fileSize)
{
    if (! read)
        return 0;
    Blocks blocks (read, fileSize);
    return afterTag (blocks);
}
} // namespace zib::velka::mp3
