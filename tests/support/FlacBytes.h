#pragma once

// FLAC streams byte by byte, the FLAC twin of RiffBytes.h: a STREAMINFO that
// says anything, then frames of mono 16-bit audio as constant or verbatim
// subframes with their checksums (or with checksums spoilt, the audio left
// intact). A constant subframe holds a whole block in a few bytes, so a
// file of hours is kilobytes and made in a moment. Plain C++.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velka::test::flac_bytes
{
// The longest block a frame holds.
inline constexpr int kMaxBlock = 65535;

// Bits written most significant first.
class Bits
{
public:
    void put (std::uint64_t value, int count)
    {
        for (int bit = count - 1; bit >= 0; --bit)
        {
            current_ = static_cast<std::uint8_t> ((current_ << 1) | ((value >> bit) & 1u));
            if (++held_ == 8)
            {
                bytes_ += static_cast<char> (current_);
                current_ = 0;
                held_ = 0;
            }
        }
    }

    // The bytes so far, the last one padded with zero bits.
    std::string bytes() const
    {
        auto out = bytes_;
        if (held_ > 0)
            out += static_cast<char> (current_ << (8 - held_));
        return out;
    }

private:
    std::string bytes_;
    std::uint8_t current_ = 0;
    int held_ = 0;
};

// The frame header's checksum: polynomial x^8 + x^2 + x + 1, from 0.
inline std::uint8_t crc8 (const std::string& bytes)
{
    std::uint8_t crc = 0;
    for (unsigned char byte : bytes)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t> ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The whole frame's checksum: polynomial x^16 + x^15 + x^2 + 1, from 0.
inline std::uint16_t crc16 (const std::string& bytes)
{
    std::uint16_t crc = 0;
    for (unsigned char byte : bytes)
    {
        crc ^= static_cast<std::uint16_t> (byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t> ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// "fLaC" and a last STREAMINFO block: mono, 16-bit, `frames` frames claimed.
inline std::string streamHeader (std::uint32_t rate, std::uint64_t frames, int blockSize = kMaxBlock)
{
    Bits info;
    info.put (static_cast<std::uint64_t> (blockSize), 16); // smallest block
    info.put (static_cast<std::uint64_t> (blockSize), 16); // largest block
    info.put (0, 24);                                       // frame sizes unknown
    info.put (0, 24);
    info.put (rate, 20);
    info.put (0, 3);  // one channel
    info.put (15, 5); // 16 bits
    info.put (frames, 36);
    const auto body = info.bytes() + std::string (16, '\0'); // no MD5 signature
    return "fLaC" + std::string ("\x80\x00\x00\x22", 4) + body;
}

// The frame number as FLAC's extended UTF-8 writes it.
inline std::string codedNumber (std::uint64_t n)
{
    if (n < 0x80)
        return std::string (1, static_cast<char> (n));
    int extra = 1;
    while (extra < 6 && n >= (std::uint64_t { 1 } << (5 * extra + 6)))
        ++extra;
    std::string out (1, static_cast<char> (((0xff00u >> (extra + 1)) & 0xffu) | (n >> (6 * extra))));
    for (int i = extra - 1; i >= 0; --i)
        out += static_cast<char> (0x80 | ((n >> (6 * i)) & 0x3f));
    return out;
}

enum class Checksums
{
    kept,
    frameSpoilt,  // the CRC-16 over each whole frame is wrong
    headerSpoilt  // the CRC-8 over each frame header is wrong
};

// One frame of a fixed-block stream: the rate and sample size taken from
// STREAMINFO, one channel, the block's size written out in 16 bits.
inline std::string frame (std::uint64_t number, int blockSize, const std::string& subframe, Checksums checksums = Checksums::kept)
{
    std::string header ("\xff\xf8", 2);
    header += static_cast<char> (0x70); // block size in 16 bits at the end; rate from STREAMINFO
    header += static_cast<char> (0x00); // one channel; sample size from STREAMINFO
    header += codedNumber (number);
    header += static_cast<char> (((blockSize - 1) >> 8) & 0xff);
    header += static_cast<char> ((blockSize - 1) & 0xff);
    header += static_cast<char> (crc8 (header) ^ (checksums == Checksums::headerSpoilt ? 0x5a : 0));
    auto bytes = header + subframe;
    const auto crc = static_cast<std::uint16_t> (crc16 (bytes) ^ (checksums == Checksums::frameSpoilt ? 0x5a5a : 0));
    bytes += static_cast<char> (crc >> 8);
    bytes += static_cast<char> (crc & 0xff);
    return bytes;
}

// A block of one 16-bit value.
inline std::string constantSubframe (std::int16_t value)
{
    Bits bits;
    bits.put (0, 8); // type constant, no wasted bits
    bits.put (static_cast<std::uint16_t> (value), 16);
    return bits.bytes();
}

// The block's 16-bit samples as they are.
inline std::string verbatimSubframe (const std::vector<std::int16_t>& samples)
{
    Bits bits;
    bits.put (0x02, 8); // type verbatim, no wasted bits
    for (auto sample : samples)
        bits.put (static_cast<std::uint16_t> (sample), 16);
    return bits.bytes();
}

// A silent stream of exactly `frames` frames at the rate, in the longest
// blocks (the last one shorter), its STREAMINFO claiming `claimed` frames
// (0: a length the header does not tell).
inline std::string silence (std::uint32_t rate, std::uint64_t frames, std::uint64_t claimed)
{
    auto bytes = streamHeader (rate, claimed);
    const auto block = constantSubframe (0);
    std::uint64_t number = 0;
    for (std::uint64_t done = 0; done < frames; ++number)
    {
        const auto size = static_cast<int> (std::min<std::uint64_t> (kMaxBlock, frames - done));
        bytes += frame (number, size, block);
        done += static_cast<std::uint64_t> (size);
    }
    return bytes;
}

// The same, claiming its true length.
inline std::string silence (std::uint32_t rate, std::uint64_t frames) { return silence (rate, frames, frames); }

// A stream of the samples in blocks of blockSize, every frame's checksums
// as asked.
inline std::string verbatim (std::uint32_t rate, const std::vector<std::int16_t>& samples, int blockSize, Checksums checksums)
{
    auto bytes = streamHeader (rate, samples.size(), blockSize);
    std::uint64_t number = 0;
    for (std::size_t done = 0; done < samples.size(); ++number)
    {
        const auto size = std::min<std::size_t> (static_cast<std::size_t> (blockSize), samples.size() - done);
        const std::vector<std::int16_t> block (samples.begin() + static_cast<std::ptrdiff_t> (done),
                                               samples.begin() + static_cast<std::ptrdiff_t> (done + size));
        bytes += frame (number, static_cast<int> (size), verbatimSubframe (block), checksums);
        done += size;
    }
    return bytes;
}
} // namespace velka::test::flac_bytes
