#pragma once

// Ogg pages byte by byte: their checksum, the packets of a written stream,
// and a stream laid out again from packets with the end position it should
// claim. With it a test turns a short silent Ogg Vorbis file into one of
// hours: a silent Vorbis packet decodes to the same block of silence
// wherever it stands, so repeating one makes a long sound of a few bytes a
// block. Plain C++.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velka::test::ogg_bytes
{
inline constexpr std::size_t kPageHeaderBytes = 27;
inline constexpr std::size_t kGranuleAt = 6, kSerialAt = 14, kSequenceAt = 18, kCrcAt = 22, kSegmentsAt = 26;
inline constexpr int kMaxSegments = 255;

// The page checksum: polynomial 0x04c11db7, no reflection, over the page
// with its checksum field zeroed.
inline std::uint32_t crc (const std::string& page)
{
    std::uint32_t value = 0;
    for (unsigned char byte : page)
    {
        value ^= static_cast<std::uint32_t> (byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) != 0 ? (value << 1) ^ 0x04c11db7u : value << 1;
    }
    return value;
}

inline void putLe (std::string& bytes, std::size_t at, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + static_cast<std::size_t> (i)] = static_cast<char> ((value >> (8 * i)) & 0xff);
}

inline std::uint64_t getLe (const std::string& bytes, std::size_t at, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char> (bytes[at + static_cast<std::size_t> (i)]);
    return value;
}

// Writes the page's checksum into it.
inline void seal (std::string& page)
{
    putLe (page, kCrcAt, 0, 4);
    putLe (page, kCrcAt, crc (page), 4);
}

// The packets of every page from `at` on, in order (a packet still open at
// the end is dropped).
inline std::vector<std::string> packets (const std::string& stream)
{
    std::vector<std::string> out;
    std::string open;
    for (std::size_t at = 0; at + kPageHeaderBytes <= stream.size();)
    {
        const auto segments = static_cast<std::size_t> (static_cast<unsigned char> (stream[at + kSegmentsAt]));
        auto body = at + kPageHeaderBytes + segments;
        for (std::size_t s = 0; s < segments && body <= stream.size(); ++s)
        {
            const auto lace = static_cast<std::size_t> (static_cast<unsigned char> (stream[at + kPageHeaderBytes + s]));
            open += stream.substr (body, lace);
            body += lace;
            if (lace < 255)
            {
                out.push_back (open);
                open.clear();
            }
        }
        at = body;
    }
    return out;
}

// One page of whole packets (each below 255 x 255 bytes).
inline std::string page (const std::vector<std::string>& pagePackets, std::uint32_t serial, std::uint32_t sequence,
                         std::uint64_t granule, std::uint8_t flags)
{
    std::string lacing, body;
    for (const auto& packet : pagePackets)
    {
        lacing += std::string (packet.size() / 255, '\xff');
        lacing += static_cast<char> (packet.size() % 255);
        body += packet;
    }
    std::string bytes = "OggS" + std::string (kPageHeaderBytes - 4, '\0');
    bytes[5] = static_cast<char> (flags);
    putLe (bytes, kGranuleAt, granule, 8);
    putLe (bytes, kSerialAt, serial, 4);
    putLe (bytes, kSequenceAt, sequence, 4);
    bytes[kSegmentsAt] = static_cast<char> (lacing.size());
    bytes += lacing + body;
    seal (bytes);
    return bytes;
}

inline constexpr std::uint8_t kFirstPage = 0x02, kLastPage = 0x04;
} // namespace velka::test::ogg_bytes
