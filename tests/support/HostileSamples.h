#pragma once

// Sample files that a damaged download, a friend's pack or a prank could put
// into a workspace, made byte by byte by the test: headers that make a WAV
// reader spin (a frame larger than its copy buffer), allocate without end (a
// loop chunk claiming gigabytes, a data chunk claiming 4 GB in 424 bytes) or
// crash it (a format chunk cut off at the end, XML nested 100,000 deep), files
// that block or never end (a FIFO, a link to /dev/zero), values no sound
// holds (NaN, infinities, 1e38), and the honest formats a pad must still take
// (8/24/32-bit integer, 32-bit float, extensible, one frame, a cut-short
// recording). The other formats a pad opens are held to the same: AIFF and
// AIFF-C (a marker count that makes a reader spin for a second per chunk,
// the sound before its format, 0 or 65 channels), FLAC and Ogg Vorbis whose
// headers claim ten minutes the file does not hold, cut-short streams, MP3
// with a lying frame count or garbage after its tag, and honest files of
// each. Then the length a pad holds at the sound's own rate: FLAC, Ogg
// Vorbis and MP3 files of kilobytes that decode to hours at low rates, files
// of exactly a pad's length and of one frame more at 8, 48 and 192 kHz, and
// at 768 kHz (where a pad holds the frames of its length at 192 kHz), FLAC
// and Ogg Vorbis whose headers tell no length or a short one; and a FLAC
// stream whose frames fail their checksums.
// The table runs under pad limits sixty times shorter (HostileLimits): a
// pad's length is ten seconds, not ten minutes, so every boundary of it
// shows at a sixtieth of the work, whatever path reads the file. The real
// ten minutes are held to in samples/SampleFileTest.
// Every path that reads samples runs this one table (forEachHostileSample),
// each case beside one good sound, under a watchdog.

#include "support/AiffBytes.h"
#include "support/FlacBytes.h"
#include "support/LongSounds.h"
#include "support/OggBytes.h"
#include "support/RiffBytes.h"
#include "support/Watchdog.h"
#include "ui/samples/SampleFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velka::test
{
// While one lives, a pad holds a sixtieth of what it holds in use, as the
// table's lengths are made for; the refusals keep their words.
inline constexpr int kHostileLimitDivisor = 60;
struct HostileLimits : zib::ui::sample_file::ShorterPadLimitsForTests
{
    HostileLimits() noexcept : ShorterPadLimitsForTests (kHostileLimitDivisor) {}
};

// A pad's length at the rate under HostileLimits, up to 192 kHz: ten seconds.
inline constexpr int padFramesAt (std::uint32_t rate)
{
    return static_cast<int> (long_sounds::tenMinutesAt (rate) / kHostileLimitDivisor);
}

enum class SampleFate
{
    refused, // the pad keeps what it had; the file is reported where the path reports
    loaded,  // a pad takes it: finite values within the sample limit, frames as given
    tooLong  // a pad refuses it as longer than it holds; the library shows and plays its start
};

struct HostileSample
{
    std::string name;
    juce::String fileName;
    SampleFate fate = SampleFate::refused;
    int frames = 0; // for a loaded case: the frames a pad holds; 0 when any number will do
    std::function<bool (const juce::File&)> make;
    bool regularFile = true; // false: a directory, a FIFO, a link to a device
    // A lossy decoder may end up to this many frames past `frames`.
    int slackFrames = 0;
    // For a refusal that names its reason: the words the user reads.
    const char* reason = nullptr;

    bool loads() const noexcept { return fate == SampleFate::loaded; }
    // The library decodes it (the start of a sound too long for a pad).
    bool decodes() const noexcept { return fate != SampleFate::refused; }
    // Too long only under HostileLimits. A plug-in bundle or Standalone a
    // test runs holds its own copy of the limits, the real ones, which would
    // take it (ten seconds) or decode ten minutes of it (hours): the ways in
    // through such a copy leave it to the same code run in the test.
    bool tooLongOnlyForTheTable() const noexcept { return fate == SampleFate::tooLong; }
};

namespace hostile
{
using namespace riff_bytes;

inline bool write (const juce::File& file, const std::string& bytes)
{
    // replaceWithData deletes the file for no bytes.
    return bytes.empty() ? file.create().wasOk() : file.replaceWithData (bytes.data(), bytes.size());
}

inline std::function<bool (const juce::File&)> bytes (std::string data)
{
    return [data = std::move (data)] (const juce::File& file) { return write (file, data); };
}

// A plain mono file of the given format and frames.
inline std::string plainWav (std::uint32_t channels, std::uint32_t bits, int frames, std::uint32_t rate = 48000)
{
    return wave (chunk ("fmt ", format (1, channels, rate, bits)) + chunk ("data", pcm (frames, static_cast<int> (channels), static_cast<int> (bits))));
}

// Silent MPEG-1 layer III frames (44.1 kHz, 128 kbit/s, mono): a real MP3
// stream, only named .wav.
inline constexpr int kMp3FrameBytes = 417; // 144 x 128000 / 44100
inline constexpr int kMp3FrameSamples = 1152;
inline std::string mp3Frame()
{
    std::string frame (kMp3FrameBytes, '\0');
    frame[0] = char (0xff);
    frame[1] = char (0xfb);
    frame[2] = char (0x90);
    frame[3] = char (0xc4);
    return frame;
}

inline std::string mp3Frames (int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += mp3Frame();
    return bytes;
}

// A first frame whose "Xing" header claims `claimed` frames, then `count`
// silent frames.
inline std::string mp3WithXing (std::uint32_t claimed, int count)
{
    auto frame = mp3Frame();
    constexpr int kMonoSideInfoEnd = 4 + 17;
    frame.replace (kMonoSideInfoEnd, 12, "Xing" + aiff_bytes::be32 (1) + aiff_bytes::be32 (claimed));
    return frame + mp3Frames (count);
}

// An ID3v2 tag of 100 bytes, then bytes no MPEG frame starts with (no 0xff).
inline std::string id3ThenGarbage (int garbageBytes)
{
    std::string bytes = std::string ("ID3\x03\x00\x00", 6) + std::string ("\x00\x00\x00\x64", 4) + std::string (100, '\0');
    std::uint32_t seed = 12345;
    for (int i = 0; i < garbageBytes; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        bytes += static_cast<char> ((seed >> 24) % 255);
    }
    return bytes;
}

// A decaying tone, the good sound of every format; sustained, it does not
// decay (so a lossy coder spends bytes on all of it).
inline juce::AudioBuffer<float> tone (int frames, bool sustained = false)
{
    juce::AudioBuffer<float> buffer (1, frames);
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, 0.5f * (sustained ? 1.0f : std::exp (-static_cast<float> (i) / 900.0f)) * std::sin (0.03f * static_cast<float> (i)));
    return buffer;
}

// The tone as the format's writer makes it: mono, 16-bit, 48 kHz.
inline std::string encoded (juce::AudioFormat&& format, int frames, bool sustained = false)
{
    juce::MemoryBlock block;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (tone (frames, sustained), 0, frames))
            return {};
    }
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

inline constexpr int kCodedFrames = 9000;
inline constexpr int kVorbisBlockFrames = 2048; // the longest block of a Vorbis stream the writer makes
inline std::string goodFlac() { return encoded (juce::FlacAudioFormat(), kCodedFrames); }
inline std::string goodOgg() { return encoded (juce::OggVorbisAudioFormat(), kCodedFrames); }

// A FLAC STREAMINFO's rate, channels, bits and total frames, packed into its
// eight bytes at offset 10 of the block.
inline std::string flacStreamFields (std::uint64_t rate, std::uint64_t channels, std::uint64_t bits, std::uint64_t frames)
{
    const auto packed = (rate << 44) | ((channels - 1) << 41) | ((bits - 1) << 36) | (frames & 0xfffffffffULL);
    std::string bytes;
    for (int i = 7; i >= 0; --i)
        bytes += static_cast<char> ((packed >> (8 * i)) & 0xff);
    return bytes;
}

// "fLaC" and a last STREAMINFO block, 42 bytes with no audio frame after.
inline std::string flacHeaderOnly (std::uint64_t rate, std::uint64_t frames)
{
    using aiff_bytes::be16;
    return "fLaC" + std::string ("\x80\x00\x00\x22", 4) + be16 (4096) + be16 (4096) + std::string (6, '\0')
           + flacStreamFields (rate, 1, 16, frames) + std::string (16, '\0');
}

// A written FLAC whose STREAMINFO (the first block) claims other frames.
inline std::string flacClaiming (std::uint64_t frames)
{
    auto bytes = goodFlac();
    constexpr std::size_t kFieldsAt = 4 + 4 + 10; // "fLaC", block header, block sizes and frame sizes
    if (bytes.size() > kFieldsAt + 8)
        bytes.replace (kFieldsAt, 8, flacStreamFields (48000, 1, 16, frames));
    return bytes;
}

// A written Ogg Vorbis file whose last page claims the granule position.
inline std::string oggClaiming (std::uint64_t granule)
{
    namespace ob = ogg_bytes;
    auto bytes = goodOgg();
    const auto at = bytes.rfind ("OggS");
    if (at == std::string::npos || bytes.size() < at + ob::kPageHeaderBytes)
        return bytes;
    const auto segments = static_cast<std::size_t> (static_cast<unsigned char> (bytes[at + ob::kSegmentsAt]));
    std::size_t size = ob::kPageHeaderBytes + segments;
    for (std::size_t i = 0; i < segments && at + ob::kPageHeaderBytes + i < bytes.size(); ++i)
        size += static_cast<unsigned char> (bytes[at + ob::kPageHeaderBytes + i]);
    auto page = bytes.substr (at, size);
    ob::putLe (page, ob::kGranuleAt, granule, 8);
    ob::seal (page);
    return bytes.replace (at, size, page);
}

inline std::function<bool (const juce::File&)> sparseWav (std::uint32_t rate, std::uint64_t frames)
{
    return [rate, frames] (const juce::File& file) { return writeSparseWave (file.getFullPathName().toStdString(), rate, frames); };
}

// Mono 16-bit samples of a tone, for a FLAC whose frames are verbatim.
inline std::vector<std::int16_t> toneSamples (int frames)
{
    std::vector<std::int16_t> samples;
    const auto buffer = tone (frames);
    for (int i = 0; i < frames; ++i)
        samples.push_back (static_cast<std::int16_t> (std::lround (buffer.getSample (0, i) * 32767.0f)));
    return samples;
}

inline std::string cutShort (std::string bytes, double kept)
{
    bytes.resize (static_cast<std::size_t> (static_cast<double> (bytes.size()) * kept));
    return bytes;
}

// 4,000 values of 32-bit float that no sound holds: NaN, infinities and
// +-1e38 among ordinary values.
inline std::vector<float> wildFloats()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float pattern[] = { nan, inf, -inf, 1.0e38f, -1.0e38f, 0.5f, -0.5f, 3.0f };
    std::vector<float> values;
    for (int i = 0; i < 4000; ++i)
        values.push_back (pattern[i % 8]);
    return values;
}

inline std::string wildFloatWav() { return wave (chunk ("fmt ", format (3, 1, 48000, 32)) + chunk ("data", floats (wildFloats()))); }

inline std::string bigEndian (const std::vector<float>& values)
{
    std::string bytes;
    for (float v : values)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &v, sizeof (bits));
        bytes += aiff_bytes::be32 (bits);
    }
    return bytes;
}

inline std::string markFloods (int count)
{
    std::string chunks;
    for (int i = 0; i < count; ++i)
        chunks += aiff_bytes::markFlood (0xffff);
    return chunks;
}

inline std::string nestedXml (int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}
} // namespace hostile

// The words of the refusals that name their reason.
inline constexpr const char* kTooLongForAPad = "longer than 10 minutes";
// Past the frames of ten minutes at 192 kHz, what a pad holds at any rate.
inline constexpr const char* kTooLongAt768k = "longer than 2.5 minutes at 768 kHz";
inline constexpr const char* kDamaged = "a damaged FLAC stream with a frame that fails its checksum";
inline constexpr const char* kSaysNoSound = "the file says it holds no sound";
inline constexpr const char* kNoSound = "no sound in the file";

// The whole table. File names end in ".wav" (the workspace takes only those)
// and are unique, so a table can share one folder.
inline std::vector<HostileSample> hostileSamples()
{
    using namespace hostile;
    using namespace long_sounds;
    namespace ab = aiff_bytes;
    const std::string small = chunk ("fmt ", format (1, 1, 48000, 16)) + chunk ("data", pcm (100, 1, 16));

    return {
        // What makes a reader spin: a frame of more than 5,760 bytes.
        { "1,441 channels of 32-bit float", "ch1441 float.wav", SampleFate::refused, 0,
          bytes (wave (chunk ("fmt ", format (3, 1441, 48000, 32)) + chunk ("data", std::string (1441 * 4 * 2, '\0')))) },
        { "2,000 channels of 24-bit", "ch2000 24bit.wav", SampleFate::refused, 0,
          bytes (wave (chunk ("fmt ", format (1, 2000, 48000, 24)) + chunk ("data", std::string (2000 * 3 * 2, '\0')))) },
        { "3,000 channels of 16-bit", "ch3000 16bit.wav", SampleFate::refused, 0,
          bytes (wave (chunk ("fmt ", format (1, 3000, 48000, 16)) + chunk ("data", std::string (3000 * 2 * 2, '\0')))) },
        { "65 channels", "ch65.wav", SampleFate::refused, 0, bytes (plainWav (65, 16, 10)) },
        { "0 channels", "ch0.wav", SampleFate::refused, 0,
          bytes (wave (chunk ("fmt ", format (1, 0, 48000, 16, 2)) + chunk ("data", pcm (100, 1, 16)))) },
        { "64 channels", "ch64.wav", SampleFate::loaded, 10, bytes (plainWav (64, 16, 10)) },
        // What makes a reader allocate without end.
        { "smpl chunk claiming 2 GB and 2^31 loops", "smpl flood.wav", SampleFate::refused, 0,
          bytes (wave (small + chunk ("smpl", std::string (28, '\0') + le32 (0x7fffffff) + le32 (0), 0x7ffffff0))) },
        { "smpl chunk whose loops do not fit", "smpl short.wav", SampleFate::refused, 0,
          bytes (wave (small + chunk ("smpl", std::string (28, '\0') + le32 (1000) + le32 (0) + std::string (24, '\0')))) },
        { "cue chunk whose points do not fit", "cue short.wav", SampleFate::refused, 0,
          bytes (wave (small + chunk ("cue ", le32 (100000) + std::string (24, '\0')))) },
        { "424 bytes claiming a 4 GB data chunk of 19 channels", "data 4GB.wav", SampleFate::loaded, 10,
          bytes (wave (chunk ("fmt ", format (1, 19, 48000, 16)) + "data" + le32 (0xfffffff0) + pcm (10, 19, 16))) },
        { "data size past the end", "data past end.wav", SampleFate::loaded, 1000,
          bytes (wave (chunk ("fmt ", format (1, 1, 48000, 16)) + "data" + le32 (1000000) + pcm (1000, 1, 16))) },
        { "a chunk past the end after the data", "list past end.wav", SampleFate::refused, 0,
          bytes (wave (small + "LIST" + le32 (1000000) + "INFO")) },
        // What crashes a reader.
        // Inside the RIFF size, so a reader takes the four bytes as a chunk.
        { "a format chunk cut off at the end", "fmt cut off.wav", SampleFate::loaded, 100,
          bytes ("RIFF" + le32 (static_cast<std::uint32_t> (4 + small.size() + 4)) + "WAVE" + small + "fmt ") },
        { "XML metadata nested 100,000 deep", "deep axml.wav", SampleFate::loaded, 100,
          bytes (wave (small + chunk ("axml", nestedXml (100000)))) },
        // Headers that are not what they say.
        { "empty file", "empty.wav", SampleFate::refused, 0, bytes ({}) },
        { "truncated header", "truncated.wav", SampleFate::refused, 0, bytes ("RIFF" + le32 (36) + "WA") },
        { "header without chunks", "no chunks.wav", SampleFate::refused, 0, bytes (wave ({})) },
        { "format after the data", "data first.wav", SampleFate::refused, 0,
          bytes (wave (chunk ("data", pcm (100, 1, 16)) + chunk ("fmt ", format (1, 1, 48000, 16)))) },
        { "block align that does not match", "bad align.wav", SampleFate::refused, 0,
          bytes (wave (chunk ("fmt ", format (1, 2, 48000, 16, 3)) + chunk ("data", pcm (100, 2, 16)))) },
        // The RIFF ends with the data chunk's header, which says 0 bytes.
        { "data chunk saying 0 bytes before a second of sound", "data says 0.wav", SampleFate::refused, 0,
          bytes ("RIFF" + le32 (4 + 8 + 16 + 8) + "WAVE" + chunk ("fmt ", format (1, 1, 48000, 16)) + "data" + le32 (0) + pcm (48000, 1, 16)),
          true, 0, kSaysNoSound },
        { "sample rate 0", "rate 0.wav", SampleFate::refused, 0, bytes (plainWav (1, 16, 100, 0)) },
        { "sample rate 999 Hz", "rate 999.wav", SampleFate::refused, 0, bytes (plainWav (1, 16, 100, 999)) },
        { "sample rate 4,294,967,295 Hz", "rate max.wav", SampleFate::refused, 0, bytes (plainWav (1, 16, 100, 0xffffffff)) },
        { "ADPCM", "adpcm.wav", SampleFate::refused, 0,
          bytes (wave (chunk ("fmt ", format (2, 1, 48000, 4, 256)) + chunk ("data", std::string (1024, '\x11')))) },
        { "64-bit float", "float64.wav", SampleFate::refused, 0,
          bytes (wave (chunk ("fmt ", format (3, 1, 48000, 64)) + chunk ("data", std::string (800, '\0')))) },
        { "text named .wav", "text.wav", SampleFate::refused, 0, bytes ("These are not the drums you are looking for.\n") },
        // Values no sound holds.
        { "NaN, infinities and 1e38", "wild floats.wav", SampleFate::loaded, 4000, bytes (wildFloatWav()) },
        // Honest formats a pad takes.
        { "8-bit", "int8.wav", SampleFate::loaded, 500, bytes (plainWav (1, 8, 500)) },
        { "24-bit", "int24.wav", SampleFate::loaded, 500, bytes (plainWav (1, 24, 500)) },
        { "32-bit integer", "int32.wav", SampleFate::loaded, 500, bytes (plainWav (2, 32, 500)) },
        { "32-bit float", "float32.wav", SampleFate::loaded, 4,
          bytes (wave (chunk ("fmt ", format (3, 1, 48000, 32)) + chunk ("data", floats ({ 0.5f, -1.5f, 0.25f, 0.0f })))) },
        { "extensible 24-bit, 4 channels", "extensible.wav", SampleFate::loaded, 300,
          bytes (wave (chunk ("fmt ", extensible (1, 4, 96000, 24)) + chunk ("data", pcm (300, 4, 24)))) },
        { "extensible float", "extensible float.wav", SampleFate::loaded, 3,
          bytes (wave (chunk ("fmt ", extensible (3, 1, 44100, 32)) + chunk ("data", floats ({ 0.1f, 0.2f, 0.3f })))) },
        { "one frame", "one frame.wav", SampleFate::loaded, 1, bytes (plainWav (1, 16, 1)) },
        { "MP3 named .wav", "mp3.wav", SampleFate::loaded, 40 * kMp3FrameSamples, bytes (mp3Frames (40)) },
        // AIFF and AIFF-C, named .wav as every file here.
        { "AIFF with 40 MARK chunks claiming 65,535 markers each", "aiff mark flood.wav", SampleFate::refused, 0,
          bytes (ab::aiff (ab::chunk ("COMM", ab::common (1, 100, 16, 44100)) + markFloods (40) + ab::chunk ("SSND", ab::sound (ab::pcm (100, 1, 16))))) },
        { "AIFF with a COMT chunk claiming 65,535 comments", "aiff comt flood.wav", SampleFate::refused, 0,
          bytes (ab::aiff (ab::chunk ("COMM", ab::common (1, 100, 16, 44100)) + ab::chunk ("COMT", ab::be16 (0xffff) + std::string (8, '\0')) + ab::chunk ("SSND", ab::sound (ab::pcm (100, 1, 16))))) },
        { "AIFF with an INST chunk claiming 2 GB", "aiff inst 2GB.wav", SampleFate::refused, 0,
          bytes (ab::aiff (ab::chunk ("COMM", ab::common (1, 100, 16, 44100)) + ab::chunk ("SSND", ab::sound (ab::pcm (100, 1, 16))) + "INST" + ab::be32 (0x7ffffff0) + std::string (20, '\0'))) },
        { "AIFF with its COMM after the SSND", "aiff comm last.wav", SampleFate::refused, 0,
          bytes (ab::aiff (ab::chunk ("SSND", ab::sound (ab::pcm (100, 1, 16))) + ab::chunk ("COMM", ab::common (1, 100, 16, 44100)))) },
        { "AIFF with 0 channels", "aiff ch0.wav", SampleFate::refused, 0,
          bytes (ab::aiff (ab::chunk ("COMM", ab::common (0, 100, 16, 44100)) + ab::chunk ("SSND", ab::sound (ab::pcm (100, 1, 16))))) },
        { "AIFF with 65 channels", "aiff ch65.wav", SampleFate::refused, 0, bytes (ab::plainAiff (65, 16, 10)) },
        { "AIFF at 999 Hz", "aiff rate 999.wav", SampleFate::refused, 0, bytes (ab::plainAiff (1, 16, 100, 999)) },
        { "AIFF at 4,294,967,295 Hz", "aiff rate max.wav", SampleFate::refused, 0, bytes (ab::plainAiff (1, 16, 100, 0xffffffff)) },
        { "AIFF with a chunk past the end", "aiff appl past end.wav", SampleFate::refused, 0,
          bytes (ab::aiff (ab::chunk ("COMM", ab::common (1, 100, 16, 44100)) + ab::chunk ("SSND", ab::sound (ab::pcm (100, 1, 16))) + "APPL" + ab::be32 (1000000) + "abcd")) },
        { "AIFF with its SSND cut short", "aiff ssnd cut.wav", SampleFate::loaded, 700,
          bytes (ab::aiff (ab::chunk ("COMM", ab::common (1, 5000, 16, 44100)) + "SSND" + ab::be32 (8 + 10000) + ab::sound (ab::pcm (700, 1, 16)))) },
        { "AIFF 16-bit with markers and comments that fit", "aiff int16.wav", SampleFate::loaded, 500,
          bytes (ab::aiff (ab::chunk ("COMM", ab::common (1, 500, 16, 44100)) + ab::chunk ("MARK", ab::be16 (1) + ab::be16 (1) + ab::be32 (0) + "\x03Hit")
                           + ab::chunk ("COMT", ab::be16 (1) + ab::be32 (0) + ab::be16 (1) + ab::be16 (2) + "ok")
                           + ab::chunk ("SSND", ab::sound (ab::pcm (500, 1, 16))))) },
        { "AIFF-C little-endian 24-bit stereo", "aifc sowt.wav", SampleFate::loaded, 300,
          bytes (ab::aifc (ab::chunk ("COMM", ab::common (2, 300, 24, 96000, "sowt")) + ab::chunk ("SSND", ab::sound (pcm (300, 2, 24))))) },
        { "AIFF-C float with NaN, infinities and 1e38", "aifc float.wav", SampleFate::loaded, 4000,
          bytes (ab::aifc (ab::chunk ("COMM", ab::common (1, 4000, 32, 48000, "fl32")) + ab::chunk ("SSND", ab::sound (bigEndian (wildFloats()))))) },
        // FLAC: a length told by decoding, never by the stream header.
        { "FLAC header claiming 115,000,000 frames at 192 kHz, no audio", "flac header only.wav", SampleFate::refused, 0,
          bytes (flacHeaderOnly (192000, 115000000)), true, 0, kNoSound },
        { "FLAC marker without a stream header", "flac bare.wav", SampleFate::refused, 0, bytes ("fLaC" + std::string (40, '\x55')) },
        { "FLAC whose header claims 115,000,000 frames", "flac lying.wav", SampleFate::loaded, kCodedFrames,
          bytes (flacClaiming (115000000)) },
        { "FLAC cut inside its frames", "flac cut.wav", SampleFate::loaded, 0, bytes (cutShort (goodFlac(), 0.6)) },
        { "FLAC", "flac.wav", SampleFate::loaded, kCodedFrames, bytes (goodFlac()) },
        // Ogg Vorbis.
        // Without a true end position the decoder keeps its last block whole.
        { "Ogg Vorbis whose last page claims 2^40 frames", "ogg lying.wav", SampleFate::loaded, kCodedFrames,
          bytes (oggClaiming (1ULL << 40)), true, kVorbisBlockFrames },
        { "Ogg Vorbis cut inside a page", "ogg cut.wav", SampleFate::loaded, 0,
          bytes (cutShort (encoded (juce::OggVorbisAudioFormat(), 20 * kCodedFrames, true), 0.8)) },
        { "Ogg marker and garbage", "ogg garbage.wav", SampleFate::refused, 0, bytes ("OggS" + std::string (4000, '\x55')) },
        { "Ogg Vorbis", "ogg.wav", SampleFate::loaded, kCodedFrames, bytes (goodOgg()) },
        // MP3.
        { "MP3 Xing header claiming 2^31 frames before 40 frames", "mp3 xing.wav", SampleFate::loaded, 41 * kMp3FrameSamples,
          bytes (mp3WithXing (0x7fffffff, 40)) },
        { "MP3 garbage after an ID3 tag", "mp3 garbage.wav", SampleFate::refused, 0, bytes (id3ThenGarbage (100000)) },
        // Sounds longer than a pad holds, in small files that decode to hours
        // at low rates: refused once a pad's length has decoded, or from the
        // length the file's bytes tell.
        { "FLAC of 3 hours at 8 kHz", "flac 3 hours.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (8000, 3 * 3600 * 8000ULL)), true, 0, kTooLongForAPad },
        { "FLAC of 32 hours at 1 kHz", "flac 32 hours.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (1000, 32 * 3600 * 1000ULL)), true, 0, kTooLongForAPad },
        { "Ogg Vorbis of 3 hours at 8 kHz", "ogg 3 hours.wav", SampleFate::tooLong, 0,
          bytes (silentOgg (8000, 3 * 3600 * 8000ULL)), true, 0, kTooLongForAPad },
        { "MP3 of 2 hours at 8 kHz", "mp3 2 hours.wav", SampleFate::tooLong, 0,
          bytes (tinyMp3Frames (2 * 3600 * 8000 / kTinyMp3FrameSamples)), true, 0, kTooLongForAPad },
        // A pad's length a pad takes, at any rate; one frame more it refuses.
        { "FLAC of exactly a pad's length at 8 kHz", "flac pad length 8k.wav", SampleFate::loaded, padFramesAt (8000),
          bytes (flac_bytes::silence (8000, padFramesAt (8000))) },
        { "FLAC of a pad's length and a frame at 8 kHz", "flac pad length 1 8k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (8000, padFramesAt (8000) + 1)), true, 0, kTooLongForAPad },
        { "FLAC of exactly a pad's length at 48 kHz", "flac pad length 48k.wav", SampleFate::loaded, padFramesAt (48000),
          bytes (flac_bytes::silence (48000, padFramesAt (48000))) },
        { "FLAC of a pad's length and a frame at 48 kHz", "flac pad length 1 48k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (48000, padFramesAt (48000) + 1)), true, 0, kTooLongForAPad },
        { "FLAC of exactly a pad's length at 192 kHz", "flac pad length 192k.wav", SampleFate::loaded, padFramesAt (192000),
          bytes (flac_bytes::silence (192000, padFramesAt (192000))) },
        { "FLAC of a pad's length and a frame at 192 kHz", "flac pad length 1 192k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (192000, padFramesAt (192000) + 1)), true, 0, kTooLongForAPad },
        // Headers that tell no length (0) or claim a second while the sound
        // goes on: refused at the cost of decoding alone, holding a few
        // megabytes, and at 768 kHz at the frames a pad's length at 192 kHz
        // takes; what fits is taken whatever its header says.
        { "FLAC of a pad's length and a frame at 8 kHz, its length untold", "flac untold pad length 1 8k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (8000, padFramesAt (8000) + 1, 0)), true, 0, kTooLongForAPad },
        { "FLAC of a pad's length and a frame at 8 kHz claiming a second", "flac short claim pad length 1 8k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (8000, padFramesAt (8000) + 1, 8000)), true, 0, kTooLongForAPad },
        { "FLAC of 3 hours at 8 kHz, its length untold", "flac untold 3 hours 8k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (8000, 3 * 3600 * 8000ULL, 0)), true, 0, kTooLongForAPad },
        { "FLAC of 3 hours at 8 kHz claiming a second", "flac short claim 3 hours 8k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (8000, 3 * 3600 * 8000ULL, 8000)), true, 0, kTooLongForAPad },
        { "FLAC of exactly a pad's length at 8 kHz, its length untold", "flac untold pad length 8k.wav", SampleFate::loaded,
          padFramesAt (8000), bytes (flac_bytes::silence (8000, padFramesAt (8000), 0)) },
        { "FLAC of exactly a pad's length at 8 kHz claiming a second", "flac short claim pad length 8k.wav", SampleFate::loaded,
          padFramesAt (8000), bytes (flac_bytes::silence (8000, padFramesAt (8000), 8000)) },
        { "FLAC of a pad's length and a frame at 192 kHz, its length untold", "flac untold pad length 1 192k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (192000, padFramesAt (192000) + 1, 0)), true, 0, kTooLongForAPad },
        { "FLAC of a pad's length and a frame at 192 kHz claiming a second", "flac short claim pad length 1 192k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (192000, padFramesAt (192000) + 1, 192000)), true, 0, kTooLongForAPad },
        { "FLAC of 3 hours at 192 kHz, its length untold", "flac untold 3 hours 192k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (192000, 3 * 3600 * 192000ULL, 0)), true, 0, kTooLongForAPad },
        { "FLAC of 3 hours at 192 kHz claiming a second", "flac short claim 3 hours 192k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (192000, 3 * 3600 * 192000ULL, 192000)), true, 0, kTooLongForAPad },
        { "FLAC of a frame more than a pad holds at 768 kHz, its length untold", "flac untold past pad 768k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (768000, padFramesAt (192000) + 1, 0)), true, 0, kTooLongAt768k },
        { "FLAC of a frame more than a pad holds at 768 kHz claiming a second", "flac short claim past pad 768k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (768000, padFramesAt (192000) + 1, 768000)), true, 0, kTooLongAt768k },
        { "FLAC of exactly what a pad holds at 768 kHz, its length untold", "flac untold pad frames 768k.wav", SampleFate::loaded,
          padFramesAt (192000), bytes (flac_bytes::silence (768000, padFramesAt (192000), 0)) },
        { "FLAC of 3 hours at 768 kHz, its length untold", "flac untold 3 hours 768k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (768000, 3 * 3600 * 768000ULL, 0)), true, 0, kTooLongAt768k },
        { "FLAC of 3 hours at 768 kHz claiming a second", "flac short claim 3 hours 768k.wav", SampleFate::tooLong, 0,
          bytes (flac_bytes::silence (768000, 3 * 3600 * 768000ULL, 768000)), true, 0, kTooLongAt768k },
        { "Ogg Vorbis of 3 hours at 8 kHz whose last page claims a second", "ogg short claim 3 hours.wav", SampleFate::tooLong, 0,
          bytes (silentOgg (8000, 3 * 3600 * 8000ULL, 8000)), true, 0, kTooLongForAPad },
        { "WAV of exactly a pad's length at 8 kHz", "wav pad length 8k.wav", SampleFate::loaded, padFramesAt (8000),
          sparseWav (8000, padFramesAt (8000)) },
        { "WAV of a pad's length and a frame at 8 kHz", "wav pad length 1 8k.wav", SampleFate::tooLong, 0,
          sparseWav (8000, padFramesAt (8000) + 1), true, 0, kTooLongForAPad },
        { "WAV of a frame more than a pad holds at 768 kHz", "wav past pad 768k.wav", SampleFate::tooLong, 0,
          sparseWav (768000, padFramesAt (192000) + 1), true, 0, kTooLongAt768k },
        // A damaged stream: every frame fails its checksum while its audio
        // is intact; and the same frames with their checksums right.
        { "FLAC whose every frame fails its checksum", "flac crc.wav", SampleFate::refused, 0,
          bytes (flac_bytes::verbatim (48000, toneSamples (kCodedFrames), 4096, flac_bytes::Checksums::frameSpoilt)), true, 0, kDamaged },
        { "FLAC whose every frame header fails its checksum", "flac header crc.wav", SampleFate::refused, 0,
          bytes (flac_bytes::verbatim (48000, toneSamples (kCodedFrames), 4096, flac_bytes::Checksums::headerSpoilt)), true, 0, kDamaged },
        { "FLAC of verbatim frames", "flac verbatim.wav", SampleFate::loaded, kCodedFrames,
          bytes (flac_bytes::verbatim (48000, toneSamples (kCodedFrames), 4096, flac_bytes::Checksums::kept)) },
        // Files that are no files.
        { "directory named .wav", "folder.wav", SampleFate::refused, 0,
          [] (const juce::File& file) { return file.createDirectory().wasOk(); }, false },
        { "FIFO named .wav", "fifo.wav", SampleFate::refused, 0,
          [] (const juce::File& file) { return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0; }, false },
        { "link to /dev/zero", "zero.wav", SampleFate::refused, 0,
          [] (const juce::File& file) { return juce::File ("/dev/zero").createSymbolicLink (file, true); }, false },
    };
}

// One good sound: 4,800 frames of a decaying tone, 16-bit mono at 48 kHz.
inline constexpr int kGoodSampleFrames = 4800;
inline bool writeGoodSample (const juce::File& file)
{
    const auto tone = hostile::tone (kGoodSampleFrames);
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (tone, 0, kGoodSampleFrames);
}

// The frames of a loaded case, when the case gives them; of a decode that
// keeps at most mostFrames (the library's), its start.
inline void expectFrames (juce::int64 frames, const HostileSample& sample,
                          juce::int64 mostFrames = std::numeric_limits<juce::int64>::max())
{
    if (sample.frames > mostFrames)
    {
        EXPECT_EQ (frames, mostFrames);
    }
    else if (sample.frames > 0 && sample.slackFrames == 0)
    {
        EXPECT_EQ (frames, sample.frames);
    }
    else if (sample.frames > 0)
    {
        EXPECT_GE (frames, sample.frames);
        EXPECT_LE (frames, sample.frames + sample.slackFrames);
    }
}

// What a pad or preview holds of a loaded case: the case's frames (the file's
// worth, never what a header claims beyond it), every value finite and
// within sixteen times full scale.
inline void expectPlayable (const float* data, int frames, const HostileSample& sample,
                            juce::int64 mostFrames = std::numeric_limits<juce::int64>::max())
{
    ASSERT_NE (data, nullptr);
    expectFrames (frames, sample, mostFrames);
    int wild = 0;
    for (int i = 0; i < frames; ++i)
        if (! std::isfinite (data[i]) || std::abs (data[i]) > 16.0f)
            ++wild;
    EXPECT_EQ (wild, 0) << "values that are not finite or beyond 16";
}

// A pad of an engine holds a sound of that many frames.
template <typename Engine>
void expectPadHolds (const Engine& engine, int pad, int frames)
{
    EXPECT_TRUE (engine.isPadLoaded (pad)) << "pad " << pad;
    EXPECT_EQ (engine.sampleFrames (pad), frames) << "pad " << pad;
}

// A pad after the case's file was offered to it: the case's sound when the
// file loads, else what the pad held before (heldFrames; 0 for nothing).
template <typename Engine>
void expectPadAfter (const Engine& engine, int pad, const HostileSample& sample, int heldFrames)
{
    if (sample.loads())
    {
        ASSERT_TRUE (engine.isPadLoaded (pad)) << "pad " << pad;
        expectPlayable (engine.sampleData (pad), engine.sampleFrames (pad), sample);
    }
    else if (heldFrames > 0)
    {
        expectPadHolds (engine, pad, heldFrames);
    }
    else
    {
        EXPECT_FALSE (engine.isPadLoaded (pad)) << "pad " << pad;
    }
}

// Generous ceilings for one case of a path: a hang or a flood ends the test.
// A sound a pad takes may grow the process by what it holds on as many pads
// as a path loads it onto (three, each with the window's waveform copy) and
// once more while it decodes; and may take a second per million frames it
// holds (memory touched for the first time is slow on a busy virtual
// machine, and a path loads it up to three times).
inline constexpr auto kHostileCaseTime = std::chrono::seconds (20);
inline constexpr long long kHostileCaseGrowth = 400LL * 1024 * 1024;
inline constexpr long long kHeldCopies = 7;
inline constexpr long long kFramesPerSecondOfLoad = 1000000;
inline long long hostileCaseGrowth (const HostileSample& sample)
{
    return kHostileCaseGrowth + (sample.loads() ? kHeldCopies * sample.frames * static_cast<long long> (sizeof (float)) : 0);
}
inline std::chrono::milliseconds hostileCaseTime (const HostileSample& sample)
{
    return kHostileCaseTime + std::chrono::seconds (sample.loads() ? sample.frames / kFramesPerSecondOfLoad : 0);
}

// Runs body once per case, in a fresh folder holding the good sound and the
// case's file, under the table's limits, a watchdog and a trace naming the
// case.
inline void forEachHostileSample (const juce::File& scratch,
                                  const std::function<void (const HostileSample&, const juce::File& hostileFile,
                                                            const juce::File& goodFile)>& body)
{
    const HostileLimits limits;
    for (const auto& sample : hostileSamples())
    {
        SCOPED_TRACE (sample.name);
        const auto folder = scratch.getChildFile (juce::Uuid().toString());
        folder.createDirectory();
        const auto good = folder.getChildFile ("Good Kick.wav");
        const auto file = folder.getChildFile (sample.fileName);
        ASSERT_TRUE (writeGoodSample (good));
        ASSERT_TRUE (sample.make (file));
        {
            Watchdog watchdog ("case \"" + sample.name + "\"", hostileCaseTime (sample), hostileCaseGrowth (sample));
            body (sample, file, good);
        }
        folder.deleteRecursively (false);
    }
}
} // namespace velka::test
