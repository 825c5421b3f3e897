// The MP3 frame count: the frames a decoder can get from the file's bytes,
// whatever a "Xing" header claims, past an ID3v2 tag and over garbage.

#include "core/Mp3Frames.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
namespace mp3 = zib::velka::mp3;
namespace wave = zib::velka::wave;

// One frame of silence after the given four header bytes, sized as the
// header says.
std::string frame (unsigned char b1, unsigned char b2, unsigned char b3, std::size_t bytes)
{
    std::string f (bytes, '\0');
    f[0] = char (0xff);
    f[1] = char (b1);
    f[2] = char (b2);
    f[3] = char (b3);
    return f;
}

const std::string kLayer3 = frame (0xfb, 0x90, 0xc4, 417);  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz
const std::string kMpeg2 = frame (0xf3, 0x14, 0xc4, 24);    // MPEG-2 layer III, 8 kbit/s, 24 kHz
const std::string kLayer2 = frame (0xfd, 0x94, 0xc4, 480);  // MPEG-1 layer II, 160 kbit/s, 48 kHz
const std::string kLayer1 = frame (0xff, 0x14, 0xc4, 32);   // MPEG-1 layer I, 32 kbit/s, 48 kHz

mp3::Frames count (const std::string& bytes)
{
    return mp3::count (wave::readFromMemory (bytes.data(), bytes.size()), bytes.size());
}

std::string times (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST (Mp3Frames, CountsTheSamplesOfEveryWholeFrame)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::uint64_t frames;
        std::uint32_t rate;
    };
    const std::string tag = std::string ("ID3\x03\x00\x00\x00\x00\x01\x00", 10) + std::string (128, 'T');
    std::string xing = kLayer3;
    xing.replace (21, 12, std::string ("Xing\0\0\0\x01\x7f\xff\xff\xff", 12));
    const Case cases[] = {
        { "40 layer III frames", times (kLayer3, 40), 40 * 1152, 44100 },
        { "MPEG-2 half frames", times (kMpeg2, 10), 10 * 576, 24000 },
        { "layer II", times (kLayer2, 3), 3 * 1152, 48000 },
        { "layer I", times (kLayer1, 5), 5 * 384, 48000 },
        { "after an ID3v2 tag", tag + times (kLayer3, 2), 2 * 1152, 44100 },
        { "a Xing frame claiming 2^31 frames", xing + times (kLayer3, 4), 5 * 1152, 44100 },
        { "garbage between frames", kLayer3 + std::string (1000, 'g') + kLayer3, 2 * 1152, 44100 },
        { "the last frame cut short", times (kLayer3, 3) + kLayer3.substr (0, 200), 3 * 1152, 44100 },
        { "no frame at all", std::string (5000, '\x7f'), 0, 0 },
        { "a tag claiming more than the file", std::string ("ID3\x03\x00\x00\x7f\x7f\x7f\x7f", 10) + kLayer3, 0, 0 },
        { "nothing", {}, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto found = count (c.bytes);
        EXPECT_EQ (found.frames, c.frames);
        EXPECT_EQ (found.sampleRate, c.rate);
    }
}

TEST (Mp3Frames, TheSoundStartsAfterAnId3Tag)
{
    const std::string tag = std::string ("ID3\x04\x00\x10\x00\x00\x00\x20", 10) + std::string (32, 'T') + std::string (10, 'F');
    const auto withTag = tag + "fLaC";
    EXPECT_EQ (mp3::soundStart (wave::readFromMemory (withTag.data(), withTag.size()), withTag.size()), 52u);
    EXPECT_EQ (mp3::soundStart (wave::readFromMemory (kLayer3.data(), kLayer3.size()), kLayer3.size()), 0u);
    EXPECT_EQ (mp3::soundStart ({}, 10), 0u);
}
} // namespace
