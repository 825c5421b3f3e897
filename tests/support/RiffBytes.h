#pragma once

// RIFF/WAVE files byte by byte, for tests that need headers no writer makes:
// chunks with any claimed size, format chunks with any fields, the
// extensible form, and sample data in every width. Plain C++ (the JUCE-free
// header checker's tests use it too).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velka::test::riff_bytes
{
inline std::string le16 (std::uint32_t v) { return { static_cast<char> (v & 0xff), static_cast<char> ((v >> 8) & 0xff) }; }
inline std::string le32 (std::uint32_t v) { return le16 (v & 0xffff) + le16 (v >> 16); }

inline std::string chunk (const char* id, const std::string& body, std::uint32_t claimedSize)
{
    return std::string (id, 4) + le32 (claimedSize) + body + (body.size() % 2 != 0 ? std::string (1, '\0') : std::string());
}
inline std::string chunk (const char* id, const std::string& body)
{
    return chunk (id, body, static_cast<std::uint32_t> (body.size()));
}

inline std::string format (std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
                           std::uint32_t blockAlign)
{
    return le16 (tag) + le16 (channels) + le32 (rate) + le32 (rate * blockAlign) + le16 (blockAlign) + le16 (bits);
}
inline std::string format (std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits)
{
    return format (tag, channels, rate, bits, channels * (bits / 8));
}

// WAVE_FORMAT_EXTENSIBLE with a PCM (1) or IEEE float (3) sub-format.
inline std::string extensible (std::uint32_t subFormat, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits)
{
    static const char tail[] = { 0x00, 0x00, 0x10, 0x00, char (0x80), 0x00, 0x00, char (0xaa), 0x00, 0x38, char (0x9b), 0x71 };
    return format (0xfffe, channels, rate, bits) + le16 (22) + le16 (bits) + le32 (0) + le32 (subFormat)
           + std::string (tail, sizeof (tail));
}

inline std::string wave (const std::string& chunks) { return "RIFF" + le32 (static_cast<std::uint32_t> (4 + chunks.size())) + "WAVE" + chunks; }

// Frame f of a quiet sine in the given integer width, two's complement.
inline std::uint32_t quietSample (int f, int bits)
{
    const double v = 0.25 * std::sin (0.05 * f);
    const auto full = static_cast<std::int64_t> (std::llround (v * 2147483647.0));
    return static_cast<std::uint32_t> (static_cast<std::int32_t> (full >> (32 - bits)));
}

// frames x channels samples of a quiet ramp in the given integer width.
inline std::string pcm (int frames, int channels, int bits)
{
    std::string bytes;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            const auto scaled = quietSample (f, bits);
            if (bits == 8)
                bytes += static_cast<char> ((scaled + 128) & 0xff);
            else
                for (int b = 0; b < bits / 8; ++b)
                    bytes += static_cast<char> ((scaled >> (8 * b)) & 0xff);
        }
    return bytes;
}

inline std::string floats (const std::vector<float>& values)
{
    std::string bytes;
    for (float v : values)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &v, sizeof (bits));
        bytes += le32 (bits);
    }
    return bytes;
}

// A 16-bit mono WAV of the given frames whose samples are a hole in the file
// (zeros, sparse on disk): long to decode, quick to make. False when it
// could not be written.
inline bool writeSparseWave (const std::string& path, std::uint32_t rate, std::uint64_t frames)
{
    const auto dataBytes = static_cast<std::uint32_t> (frames * 2);
    const auto header = "RIFF" + le32 (36 + dataBytes) + "WAVE" + chunk ("fmt ", format (1, 1, rate, 16)) + "data" + le32 (dataBytes);
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        if (! out.write (header.data(), static_cast<std::streamsize> (header.size())))
            return false;
    }
    std::error_code failed;
    std::filesystem::resize_file (path, header.size() + dataBytes, failed);
    return ! failed;
}
} // namespace velka::test::riff_bytes
