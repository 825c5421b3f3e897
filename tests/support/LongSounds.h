#pragma once

// Sounds of hours in files of kilobytes, made in a moment: silent FLAC
// (support/FlacBytes.h), Ogg Vorbis whose one silent packet repeats, and MP3
// of the smallest frames there are. What a small file in a workspace can
// decode to, for the tests and benchmarks of the length a pad holds.

#include "support/FlacBytes.h"
#include "support/OggBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velka::test::long_sounds
{
// Ten minutes at the rate: the most a pad holds.
inline constexpr std::uint64_t tenMinutesAt (std::uint32_t rate) { return 600ULL * rate; }

// A silent Ogg Vorbis stream of exactly `frames` frames at the rate: a short
// one from the format's writer, its silent packet then repeated (each decodes
// to the same half block of silence), the last page ending it exactly, or
// claiming to end at `claimed` (a decoder then trims only its last block).
inline std::string silentOgg (std::uint32_t rate, std::uint64_t frames, std::uint64_t claimed)
{
    namespace ob = ogg_bytes;
    juce::MemoryBlock block;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::OggVorbisAudioFormat().createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now
        juce::AudioBuffer<float> quiet (1, static_cast<int> (rate));
        quiet.clear();
        for (int second = 0; second < 4; ++second)
            writer->writeFromAudioSampleBuffer (quiet, 0, quiet.getNumSamples());
    }
    const auto packets = ob::packets ({ static_cast<const char*> (block.getData()), block.getSize() });
    constexpr std::size_t kHeaderPackets = 3, kBlockSizesAt = 28;
    if (packets.size() < kHeaderPackets + 8)
        return {};
    // The long block's size; a silent stream keeps to long blocks, and each
    // after the first adds half of one.
    const auto half = (std::uint64_t { 1 } << (static_cast<unsigned char> (packets[0][kBlockSizesAt]) >> 4)) / 2;
    const auto& silent = packets[packets.size() / 2];
    const auto count = (frames + half - 1) / half + 1;
    constexpr std::uint32_t kSerial = 0x5a1e;
    auto bytes = ob::page ({ packets[0] }, kSerial, 0, 0, ob::kFirstPage);
    bytes += ob::page ({ packets[1], packets[2] }, kSerial, 1, 0, 0);
    std::uint32_t sequence = 2;
    for (std::uint64_t done = 0; done < count;)
    {
        std::vector<std::string> onPage;
        for (; done < count && onPage.size() < ob::kMaxSegments; ++done)
            onPage.push_back (silent);
        const bool last = done == count;
        bytes += ob::page (onPage, kSerial, sequence++, last ? claimed : (done - 1) * half, last ? ob::kLastPage : 0);
    }
    return bytes;
}

inline std::string silentOgg (std::uint32_t rate, std::uint64_t frames) { return silentOgg (rate, frames, frames); }

// Silent MPEG-2.5 layer III frames, mono at 8 kHz and 8 kbit/s: 576 samples
// in 72 bytes, a real MP3 stream only named .wav.
inline constexpr int kTinyMp3FrameSamples = 576;
inline std::string tinyMp3Frames (int count)
{
    std::string frame (72, '\0');
    frame[0] = char (0xff);
    frame[1] = char (0xe3);
    frame[2] = char (0x18);
    frame[3] = char (0xc0);
    std::string bytes;
    bytes.reserve (frame.size() * static_cast<std::size_t> (count));
    for (int i = 0; i < count; ++i)
        bytes += frame;
    return bytes;
}
} // namespace velka::test::long_sounds
