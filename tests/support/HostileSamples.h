#pragma once

// Sample files that a damaged download, a friend's pack or a prank could put
// into a workspace, made byte by byte by the test: headers that make a WAV
// reader spin (a frame larger than its copy buffer), allocate without end (a
// loop chunk claiming gigabytes, a data chunk claiming 4 GB in 424 bytes) or
// crash it (a format chunk cut off at the end, XML nested 100,000 deep), files
// that block or never end (a FIFO, a link to /dev/zero), values no sound
// holds (NaN, infinities, 1e38), and the honest formats a pad must still take
// (8/24/32-bit integer, 32-bit float, extensible, one frame, a cut-short
// recording). Every path that reads samples runs this one table
// (HostileSampleTable::forEach), each case beside one good sound, under a
// watchdog.

#include "support/RiffBytes.h"
#include "support/Watchdog.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velka::test
{
enum class SampleFate
{
    refused, // the pad keeps what it had; the file is reported where the path reports
    loaded   // a pad takes it: finite values within the sample limit, frames as given
};

struct HostileSample
{
    std::string name;
    juce::String fileName;
    SampleFate fate = SampleFate::refused;
    int frames = 0; // for a loaded case: the frames a pad holds; 0 when any number will do
    std::function<bool (const juce::File&)> make;
    bool regularFile = true; // false: a directory, a FIFO, a link to a device

    bool loads() const noexcept { return fate == SampleFate::loaded; }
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
inline std::string mp3Frames (int count)
{
    constexpr int kFrameBytes = 417; // 144 x 128000 / 44100
    std::string frame (kFrameBytes, '\0');
    frame[0] = char (0xff);
    frame[1] = char (0xfb);
    frame[2] = char (0x90);
    frame[3] = char (0xc4);
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += frame;
    return bytes;
}

// 4,000 frames of 32-bit float that no sound holds: NaN, infinities and
// +-1e38 among ordinary values.
inline std::string wildFloatWav()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float pattern[] = { nan, inf, -inf, 1.0e38f, -1.0e38f, 0.5f, -0.5f, 3.0f };
    std::vector<float> values;
    for (int i = 0; i < 4000; ++i)
        values.push_back (pattern[i % 8]);
    return wave (chunk ("fmt ", format (3, 1, 48000, 32)) + chunk ("data", floats (values)));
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

// The whole table. File names end in ".wav" (the workspace takes only those)
// and are unique, so a table can share one folder.
inline std::vector<HostileSample> hostileSamples()
{
    using namespace hostile;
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
        { "MP3 named .wav", "mp3.wav", SampleFate::loaded, 0, bytes (mp3Frames (40)) },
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
    juce::AudioBuffer<float> tone (1, kGoodSampleFrames);
    for (int i = 0; i < kGoodSampleFrames; ++i)
        tone.setSample (0, i, 0.5f * std::exp (-static_cast<float> (i) / 900.0f) * std::sin (0.03f * static_cast<float> (i)));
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

// What a pad or preview holds of a loaded case: the case's frames (the file's
// worth, never what a header claims beyond it), every value finite and
// within sixteen times full scale.
inline void expectPlayable (const float* data, int frames, const HostileSample& sample)
{
    ASSERT_NE (data, nullptr);
    if (sample.frames > 0)
    {
        EXPECT_EQ (frames, sample.frames);
    }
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
inline constexpr auto kHostileCaseTime = std::chrono::seconds (20);
inline constexpr long long kHostileCaseGrowth = 400LL * 1024 * 1024;

// Runs body once per case, in a fresh folder holding the good sound and the
// case's file, under a watchdog and a trace naming the case.
inline void forEachHostileSample (const juce::File& scratch,
                                  const std::function<void (const HostileSample&, const juce::File& hostileFile,
                                                            const juce::File& goodFile)>& body)
{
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
            Watchdog watchdog ("case \"" + sample.name + "\"", kHostileCaseTime, kHostileCaseGrowth);
            body (sample, file, good);
        }
        folder.deleteRecursively (false);
    }
}
} // namespace velka::test
