#pragma once

// AIFF and AIFF-C files byte by byte, the big-endian twin of RiffBytes.h:
// chunks with any claimed size, "COMM" chunks with any fields, marker and
// comment chunks with any counts, and big-endian sample data. Plain C++ (the
// JUCE-free header checker's tests use it too).

#include "support/RiffBytes.h"

#include <cstdint>
#include <string>

namespace velka::test::aiff_bytes
{
inline std::string be16 (std::uint32_t v) { return { static_cast<char> ((v >> 8) & 0xff), static_cast<char> (v & 0xff) }; }
inline std::string be32 (std::uint32_t v) { return be16 (v >> 16) + be16 (v & 0xffff); }

inline std::string chunk (const char* id, const std::string& body, std::uint32_t claimedSize)
{
    return std::string (id, 4) + be32 (claimedSize) + body + (body.size() % 2 != 0 ? std::string (1, '\0') : std::string());
}
inline std::string chunk (const char* id, const std::string& body)
{
    return chunk (id, body, static_cast<std::uint32_t> (body.size()));
}

// A whole number of hertz as an 80-bit extended float.
inline std::string rate80 (std::uint32_t rate)
{
    if (rate == 0)
        return std::string (10, '\0');
    int exponent = 31;
    while ((rate & 0x80000000u) == 0)
    {
        rate <<= 1;
        --exponent;
    }
    return be16 (static_cast<std::uint32_t> (16383 + exponent)) + be32 (rate) + be32 (0);
}

// The "COMM" body; with a compression type ("NONE", "sowt", "fl32") for AIFF-C.
inline std::string common (std::uint32_t channels, std::uint32_t frames, std::uint32_t bits, std::uint32_t rate,
                           const std::string& compression = {})
{
    auto body = be16 (channels) + be32 (frames) + be16 (bits) + rate80 (rate);
    if (! compression.empty())
        body += compression + std::string (1, '\0') + std::string (1, '\0'); // an empty name, padded
    return body;
}

// The "SSND" body: no offset, no block size, then the sound.
inline std::string sound (const std::string& samples) { return be32 (0) + be32 (0) + samples; }

inline std::string form (const char* type, const std::string& chunks)
{
    return "FORM" + be32 (static_cast<std::uint32_t> (4 + chunks.size())) + std::string (type, 4) + chunks;
}
inline std::string aiff (const std::string& chunks) { return form ("AIFF", chunks); }
inline std::string aifc (const std::string& chunks) { return form ("AIFC", chunks); }

// frames x channels samples of the WAV tests' quiet ramp, big-endian (and
// 8-bit signed, as AIFF holds it), in the given width.
inline std::string pcm (int frames, int channels, int bits)
{
    std::string bytes;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            const auto scaled = riff_bytes::quietSample (f, bits);
            for (int b = bits / 8 - 1; b >= 0; --b)
                bytes += static_cast<char> ((scaled >> (8 * b)) & 0xff);
        }
    return bytes;
}

// A plain file of the given format and frames.
inline std::string plainAiff (std::uint32_t channels, std::uint32_t bits, int frames, std::uint32_t rate = 44100)
{
    return aiff (chunk ("COMM", common (channels, static_cast<std::uint32_t> (frames), bits, rate))
                 + chunk ("SSND", sound (pcm (frames, static_cast<int> (channels), static_cast<int> (bits)))));
}

// A "MARK" chunk two bytes long that claims `count` markers.
inline std::string markFlood (std::uint32_t count) { return chunk ("MARK", be16 (count)); }
} // namespace velka::test::aiff_bytes
