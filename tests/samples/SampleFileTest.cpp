// The one way in for sample files, beyond the hostile table: the caller's
// limits (frames, seconds, refuse or take the start), the two mixes, values
// made safe per channel before any average, links to files, uncompressed
// formats held to the bytes they have, and why a file was refused. The
// length a pad holds, ten minutes at the sound's own rate and never more
// frames than ten minutes at 192 kHz, what a decode holds before it knows a
// sound fits, whatever the header says, a sound there is no memory for, and
// a sound's whole length told for every format; a damaged FLAC stream
// called damaged.

#include "samples/SampleLibraryTestKit.h"
#include "support/AiffBytes.h"
#include "support/HostileSamples.h"
#include "support/RealtimeGuard.h"
#include "support/RiffBytes.h"
#include "support/Watchdog.h"
#include "ui/samples/SampleFile.h"
#include "ui/samples/SoundSources.h"

#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>

namespace
{
namespace sample_file = zib::ui::sample_file;
using namespace velka::test::samples;
namespace hostile = velka::test::hostile;
namespace flac = velka::test::flac_bytes;
namespace longs = velka::test::long_sounds;
using longs::tenMinutesAt;
// What a case writes into its file.
using MakeFile = std::function<bool (const juce::File&)>;

class SampleFileTest : public ::testing::Test
{
protected:
    TempFolder temp;
};

TEST_F (SampleFileTest, LimitsRefuseALongerSoundOrTakeItsStart)
{
    const auto file = temp.root().getChildFile ("thousand.wav");
    ASSERT_TRUE (writeWav (file, 1000, 1, 2000.0));

    sample_file::Request request;
    request.maxFrames = 999;
    EXPECT_FALSE (sample_file::decode (file, request).ok());
    request.maxFrames = 1000;
    EXPECT_EQ (sample_file::decode (file, request).samples.size(), 1000u);

    request.maxSeconds = 0.25;
    EXPECT_FALSE (sample_file::decode (file, request).ok());
    request.refuseLonger = false;
    const auto start = sample_file::decode (file, request);
    ASSERT_TRUE (start.ok());
    EXPECT_EQ (start.samples.size(), 500u);
    EXPECT_EQ (start.framesInFile, 1000);
    EXPECT_EQ (start.sampleRate, 2000.0);

    request.shouldStop = [] { return true; };
    EXPECT_EQ (sample_file::decode (file, request).refusal, "stopped");
}

// A decode looks for a stop request before every block it reads, the
// file's headers and an MP3's walk over its frame headers too, and gives up at
// the look that finds one. Counted against the same decode let run: at least
// a look per 64 KB of bytes walked or per longest FLAC block decoded.
TEST_F (SampleFileTest, EveryBlockReadLooksForAStopRequestFirst)
{
    constexpr int kGarbageBytes = 4 << 20;
    constexpr int kFrames = 1 << 20;
    struct Case
    {
        const char* what;
        MakeFile make;
        int leastLooks;
    };
    const Case cases[] = {
        { "bytes no MP3 frame starts with, after an ID3 tag", hostile::bytes (hostile::id3ThenGarbage (kGarbageBytes)), kGarbageBytes / (64 << 10) },
        { "FLAC", hostile::bytes (flac::silence (48000, kFrames)), kFrames / flac::kMaxBlock },
        { "FLAC, its length untold", hostile::bytes (flac::silence (48000, kFrames, 0)), kFrames / flac::kMaxBlock },
        { "Ogg Vorbis", hostile::bytes (longs::silentOgg (48000, kFrames)), kFrames / flac::kMaxBlock },
        { "WAV", hostile::sparseWav (48000, kFrames), kFrames / flac::kMaxBlock },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.root().getChildFile ("sound.wav");
        ASSERT_TRUE (c.make (file));
        int looks = 0;
        sample_file::Request request;
        request.shouldStop = [&looks] { return ++looks < 0; };
        sample_file::decode (file, request);
        const int whole = looks;
        EXPECT_GE (whole, c.leastLooks);

        const int stopAt = whole / 2;
        looks = 0;
        request.shouldStop = [&looks, stopAt] { return ++looks >= stopAt; };
        const auto stopped = sample_file::decode (file, request);
        EXPECT_EQ (stopped.refusal, juce::String (sample_file::kStopped));
        EXPECT_TRUE (stopped.samples.empty());
        EXPECT_EQ (looks, stopAt) << "looked on after the request";
        file.deleteFile();
    }
}

TEST_F (SampleFileTest, FirstChannelOrTheAverageOfAll)
{
    const auto file = temp.root().getChildFile ("stereo.wav");
    ASSERT_TRUE (writeWav (file, 100, 2, 44100.0));
    const auto first = sample_file::decode (file);
    sample_file::Request averaged;
    averaged.mix = sample_file::Mix::average;
    const auto average = sample_file::decode (file, averaged);
    ASSERT_TRUE (first.ok());
    ASSERT_TRUE (average.ok());
    EXPECT_EQ (first.channels, 2);
    for (int i = 0; i < 100; i += 7)
    {
        const float left = testFrame (0, i, 44100.0), right = testFrame (1, i, 44100.0);
        EXPECT_NEAR (first.samples[static_cast<size_t> (i)], left, 1e-4f);
        EXPECT_NEAR (average.samples[static_cast<size_t> (i)], 0.5f * (left + right), 1e-4f);
    }
}

// A NaN or an infinity in one channel is silence in that channel only: the
// average keeps the other channel's half.
TEST_F (SampleFileTest, ValuesAreMadeSafePerChannelBeforeTheAverage)
{
    using namespace velka::test::riff_bytes;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto bytes = wave (chunk ("fmt ", format (3, 2, 48000, 32)) + chunk ("data", floats ({ nan, 0.5f, inf, -0.5f, 100.0f, 0.25f })));
    const auto file = temp.root().getChildFile ("wild stereo.wav");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    EXPECT_EQ (sample_file::decode (file).samples, (std::vector<float> { 0.0f, 0.0f, 16.0f }));
    sample_file::Request averaged;
    averaged.mix = sample_file::Mix::average;
    EXPECT_EQ (sample_file::decode (file, averaged).samples, (std::vector<float> { 0.25f, -0.25f, 8.125f }));
}

TEST_F (SampleFileTest, LinksToFilesAreFollowed)
{
    const auto target = temp.root().getChildFile ("real.wav");
    ASSERT_TRUE (writeWav (target, 300));
    const auto link = temp.root().getChildFile ("link.wav");
    ASSERT_TRUE (target.createSymbolicLink (link, true));
    EXPECT_TRUE (sample_file::isRegularFile (link));
    EXPECT_EQ (sample_file::decode (link).samples.size(), 300u);
}

// AIFF is read by JUCE's own reader; a header that claims more than the file
// holds is believed only as far as the bytes go.
TEST_F (SampleFileTest, UncompressedFramesAreBoundedByTheBytes)
{
    const auto file = temp.root().getChildFile ("liar.aiff");
    ASSERT_TRUE (writeSound (file, Format::aiff, 1, 1000));
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    auto* bytes = static_cast<unsigned char*> (data.getData());
    const auto putBigEndian = [bytes] (size_t at, juce::uint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t> (i)] = static_cast<unsigned char> (value >> (24 - 8 * i));
    };
    for (size_t i = 12; i + 8 <= data.getSize(); ++i)
    {
        if (std::memcmp (bytes + i, "COMM", 4) == 0)
            putBigEndian (i + 10, 0x7ffffff0u); // the frame count
        if (std::memcmp (bytes + i, "SSND", 4) == 0)
            putBigEndian (i + 4, 0x7ffffff0u); // the chunk size
    }
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));

    const auto decoded = sample_file::decode (file);
    ASSERT_TRUE (decoded.ok()) << decoded.refusal;
    EXPECT_GE (decoded.samples.size(), 1000u);
    EXPECT_LE (decoded.samples.size(), data.getSize() / 2);
}

TEST_F (SampleFileTest, RefusalsSayWhy)
{
    const auto fifo = temp.root().getChildFile ("fifo.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto text = temp.touch ("text.wav");
    const auto folder = temp.folder ("folder.wav");
    using namespace velka::test::riff_bytes;
    const auto wide = temp.root().getChildFile ("wide.wav");
    const auto bytes = wave (chunk ("fmt ", format (1, 65, 48000, 16)) + chunk ("data", std::string (130, '\0')));
    ASSERT_TRUE (wide.replaceWithData (bytes.data(), bytes.size()));

    EXPECT_EQ (sample_file::decode (temp.root().getChildFile ("gone.wav")).refusal, "no such file");
    EXPECT_EQ (sample_file::decode (fifo).refusal, "not a regular file");
    EXPECT_EQ (sample_file::decode (folder).refusal, "not a regular file");
    EXPECT_EQ (sample_file::decode (text).refusal, "not a sound file");
    EXPECT_EQ (sample_file::decode (wide).refusal, "no channels, or more than 64");

    // A header that says there is no sound, and a stream that decodes to none.
    const auto saysNone = temp.root().getChildFile ("says none.wav");
    const auto formatChunk = chunk ("fmt ", format (1, 1, 48000, 16));
    ASSERT_TRUE (hostile::write (saysNone, "RIFF" + le32 (static_cast<std::uint32_t> (4 + formatChunk.size() + 8)) + "WAVE" + formatChunk + "data"
                                               + le32 (0) + pcm (48000, 1, 16)));
    EXPECT_EQ (sample_file::decode (saysNone).refusal, "the file says it holds no sound");
    namespace ab = velka::test::aiff_bytes;
    const auto countsNone = temp.root().getChildFile ("counts none.aiff");
    ASSERT_TRUE (hostile::write (countsNone, ab::aiff (ab::chunk ("COMM", ab::common (1, 0, 16, 44100)) + ab::chunk ("SSND", ab::sound (ab::pcm (100, 1, 16))))));
    EXPECT_EQ (sample_file::decode (countsNone).refusal, "the file says it holds no sound");
    const auto decodesNone = temp.root().getChildFile ("decodes none.flac");
    ASSERT_TRUE (hostile::write (decodesNone, flac::streamHeader (48000, 48000)));
    EXPECT_EQ (sample_file::decode (decodesNone).refusal, "no sound in the file");
    EXPECT_FALSE (sample_file::isRegularFile (fifo));
    EXPECT_FALSE (sample_file::isRegularFile (folder));
    EXPECT_FALSE (sample_file::isRegularFile (juce::File()));
}

// Ten minutes at the sound's own rate, the real limit, however the length is
// told: a WAV or MP3 file longer than that is refused from its bytes before
// any decoding, a FLAC or Ogg Vorbis stream once ten minutes have decoded.
// Decoded at low rates, where ten minutes are few frames; at 192 kHz from the
// bytes (every boundary at every rate: the hostile table, under shorter
// limits). A refusal holds none of the sound: the watchdog ends the test when
// the process grows by more than 64 MB (the longest sounds here would take
// 460 MB).
TEST_F (SampleFileTest, APadHoldsTenMinutesOfASoundAtItsOwnRate)
{
    struct Case
    {
        const char* what;
        MakeFile make;
        juce::int64 frames; // held; 0 when refused
    };
    const Case cases[] = {
        { "WAV of exactly 10 minutes at 8 kHz", hostile::sparseWav (8000, tenMinutesAt (8000)), 4800000 },
        { "WAV of 10 minutes and a frame at 8 kHz", hostile::sparseWav (8000, tenMinutesAt (8000) + 1), 0 },
        { "WAV of 3 hours at 8 kHz", hostile::sparseWav (8000, 3 * 3600 * 8000), 0 },
        { "WAV of 10 minutes and a frame at 192 kHz", hostile::sparseWav (192000, tenMinutesAt (192000) + 1), 0 },
        { "FLAC of exactly 10 minutes at 8 kHz", hostile::bytes (flac::silence (8000, tenMinutesAt (8000))), 4800000 },
        { "FLAC of 10 minutes and a frame at 8 kHz", hostile::bytes (flac::silence (8000, tenMinutesAt (8000) + 1)), 0 },
        { "FLAC of 32 hours at 1 kHz", hostile::bytes (flac::silence (1000, 32 * 3600 * 1000ULL)), 0 },
        { "Ogg Vorbis of 3 hours at 8 kHz", hostile::bytes (longs::silentOgg (8000, 3 * 3600 * 8000ULL)), 0 },
        { "MP3 of 2 hours at 8 kHz", hostile::bytes (longs::tinyMp3Frames (2 * 3600 * 8000 / longs::kTinyMp3FrameSamples)), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.root().getChildFile ("long.wav");
        ASSERT_TRUE (c.make (file));
        sample_file::Decoded decoded;
        {
            const velka::test::Watchdog watchdog (c.what, std::chrono::seconds (20), 64LL * 1024 * 1024);
            decoded = sample_file::decode (file);
        }
        if (c.frames > 0)
        {
            ASSERT_TRUE (decoded.ok()) << decoded.refusal;
            EXPECT_EQ (static_cast<juce::int64> (decoded.samples.size()), c.frames);
        }
        else
        {
            EXPECT_EQ (decoded.refusal, "longer than 10 minutes");
            EXPECT_TRUE (decoded.samples.empty());
        }
        file.deleteFile();
    }
}

// The frames a pad holds do not grow with the rate: ten minutes up to
// 192 kHz, and above it the frames of ten minutes at 192 kHz, refused in
// words that give the time at that rate (rounded down, so the words hold).
TEST (SampleFileLimits, APadHoldsNoMoreFramesThanTenMinutesAt192kHz)
{
    struct Case
    {
        double rate;
        juce::int64 frames;
        const char* refusal;
    };
    const Case cases[] = {
        { 1000.0, 600000, "longer than 10 minutes" },
        { 44100.0, 26460000, "longer than 10 minutes" },
        { 192000.0, 115200000, "longer than 10 minutes" },
        { 192001.0, 115200000, "longer than 9.99 minutes at 192 kHz" },
        { 352800.0, 115200000, "longer than 5.44 minutes at 352.8 kHz" },
        { 384000.0, 115200000, "longer than 5 minutes at 384 kHz" },
        { 768000.0, 115200000, "longer than 2.5 minutes at 768 kHz" },
        { 0.0, 0, "longer than 10 minutes" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (sample_file::maxFramesAt (c.rate), c.frames);
        EXPECT_EQ (sample_file::tooLongAt (c.rate), c.refusal);
    }
    EXPECT_EQ (sample_file::maxFramesAt (std::numeric_limits<double>::quiet_NaN()), 0);
}

// Where only decoding tells a sound's length (a FLAC header that tells none
// or a second, an Ogg Vorbis page that claims a second), a pad's decode holds
// a few megabytes until the sound has turned out to fit: a longer sound is
// refused holding no more than that, at any rate, and one that fits is held
// at its exact size (decoded again once counted), never at what its header
// claims and never grown by copying. What the heap held for the decode is
// watched directly. The limits are ten times shorter than in use, so what a
// decode holds is still told from what a pad's length takes (46 MB at
// 192 kHz), at a tenth of the work.
TEST_F (SampleFileTest, ADecodeHoldsNoMoreThanFitsWhateverTheHeaderSays)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    constexpr int kDivisor = 10;
    const sample_file::ShorterPadLimitsForTests limits (kDivisor);
    constexpr long long kFewMegabytes = 16LL << 20;
    constexpr std::uint64_t kAt768k = 768000;
    constexpr std::uint64_t kAt192k = 192000;
    constexpr std::uint64_t kLength192k = tenMinutesAt (192000) / kDivisor; // a minute
    constexpr std::uint64_t kLength768k = tenMinutesAt (768000) / kDivisor;
    constexpr std::uint64_t kCap = kLength192k; // what a pad holds at 768 kHz: 15 s
    struct Case
    {
        const char* what;
        MakeFile make;
        juce::int64 frames; // held; 0 when refused
        const char* refusal;
    };
    const char* const tenMinutes = "longer than 10 minutes";
    const char* const capAt768k = "longer than 2.5 minutes at 768 kHz";
    const Case cases[] = {
        { "FLAC of a pad's length and a frame at 192 kHz, its length untold", hostile::bytes (flac::silence (192000, kLength192k + 1, 0)), 0,
          tenMinutes },
        { "FLAC of a pad's length and a frame at 192 kHz claiming a second", hostile::bytes (flac::silence (192000, kLength192k + 1, kAt192k)),
          0, tenMinutes },
        { "FLAC of a pad's length and a second at 768 kHz, its length untold", hostile::bytes (flac::silence (768000, kLength768k + kAt768k, 0)),
          0, capAt768k },
        { "FLAC of a pad's length and a second at 768 kHz claiming a second",
          hostile::bytes (flac::silence (768000, kLength768k + kAt768k, kAt768k)), 0, capAt768k },
        { "FLAC of a pad's length and a second at 768 kHz, told", hostile::bytes (flac::silence (768000, kLength768k + kAt768k)), 0, capAt768k },
        { "FLAC of a frame more than a pad holds at 768 kHz, its length untold", hostile::bytes (flac::silence (768000, kCap + 1, 0)), 0,
          capAt768k },
        { "WAV of a frame more than a pad holds at 768 kHz", hostile::sparseWav (768000, kCap + 1), 0, capAt768k },
        { "Ogg Vorbis of 3 hours at 8 kHz claiming a second", hostile::bytes (longs::silentOgg (8000, 3 * 3600 * 8000ULL, 8000)), 0, tenMinutes },
        { "Ogg Vorbis of 3 hours at 8 kHz whose last page tells nothing", hostile::bytes (longs::silentOgg (8000, 3 * 3600 * 8000ULL, 0)), 0,
          tenMinutes },
        { "FLAC of 30 s at 8 kHz, its length untold", hostile::bytes (flac::silence (8000, 30 * 8000, 0)), 30 * 8000, nullptr },
        { "FLAC of 30 s at 8 kHz claiming a second", hostile::bytes (flac::silence (8000, 30 * 8000, 8000)), 30 * 8000, nullptr },
        { "FLAC of 3 seconds at 8 kHz claiming 3 hours", hostile::bytes (flac::silence (8000, 3 * 8000, 3 * 3600 * 8000ULL)), 3 * 8000, nullptr },
        { "FLAC of exactly what a pad holds at 768 kHz, its length untold", hostile::bytes (flac::silence (768000, kCap, 0)), kCap, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.root().getChildFile ("lying.wav");
        ASSERT_TRUE (c.make (file));
        const auto held = c.frames * static_cast<long long> (sizeof (float));
        sample_file::Decoded decoded;
        long long peak = 0;
        {
            const velka::test::Watchdog watchdog (c.what, std::chrono::seconds (30), held + 4 * kFewMegabytes);
            const zib::test::HeapWatch heap;
            decoded = sample_file::decode (file);
            peak = heap.peakBytes();
        }
        if (c.frames > 0)
        {
            ASSERT_TRUE (decoded.ok()) << decoded.refusal;
            EXPECT_EQ (static_cast<juce::int64> (decoded.samples.size()), c.frames);
            EXPECT_LE (peak, held + kFewMegabytes);
        }
        else
        {
            EXPECT_EQ (decoded.refusal, c.refusal);
            EXPECT_TRUE (decoded.samples.empty());
            EXPECT_LE (peak, kFewMegabytes);
        }
        decoded = {};
        file.deleteFile();
    }
}

// A sound there is no memory for is refused as such and the process goes
// on: the decode's buffer reserved at once (a WAV) or grown (a FLAC whose
// length is untold), or a FLAC decoder's block. With the memory back, the
// same file decodes.
TEST_F (SampleFileTest, ASoundThereIsNoMemoryForIsRefused)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    struct Case
    {
        const char* what;
        MakeFile make;
        std::size_t failAbove;
        std::size_t frames;
    };
    const Case cases[] = {
        { "WAV of a million frames", hostile::sparseWav (48000, 1000000), 1 << 20, 1000000 },
        { "FLAC of 3 minutes at 8 kHz, its length untold", hostile::bytes (flac::silence (8000, 180 * 8000, 0)), 1 << 20, 180 * 8000 },
        { "FLAC of 3 minutes at 8 kHz, told", hostile::bytes (flac::silence (8000, 180 * 8000)), 1 << 20, 180 * 8000 },
        { "FLAC in blocks of 65,535 frames", hostile::bytes (flac::silence (48000, 100000)), 64 << 10, 100000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.root().getChildFile ("big.wav");
        ASSERT_TRUE (c.make (file));
        sample_file::Decoded decoded;
        {
            const zib::test::FailAllocationsAbove noMemory (c.failAbove);
            decoded = sample_file::decode (file);
        }
        EXPECT_EQ (decoded.refusal, "not enough memory");
        EXPECT_TRUE (decoded.samples.empty());
        const auto again = sample_file::decode (file);
        ASSERT_TRUE (again.ok()) << again.refusal;
        EXPECT_EQ (again.samples.size(), c.frames);
        file.deleteFile();
    }
}

// A sound's whole length, also when only its start is kept (the library's
// detail view): what the file's bytes or frame headers hold for WAV and MP3;
// for FLAC and Ogg Vorbis what decodes, up to ten minutes, past which the
// sound is said to go on.
TEST_F (SampleFileTest, TheWholeLengthForEveryFormat)
{
    struct Case
    {
        const char* what;
        MakeFile make;
        bool measure;
        juce::int64 framesInFile;
        bool goesOn;
    };
    constexpr juce::int64 kMinute = 60 * 8000;
    const Case cases[] = {
        { "Ogg Vorbis of a minute", hostile::bytes (longs::silentOgg (8000, kMinute)), true, kMinute, false },
        { "FLAC of a minute", hostile::bytes (flac::silence (8000, kMinute)), true, kMinute, false },
        { "Ogg Vorbis of a minute, not measured", hostile::bytes (longs::silentOgg (8000, kMinute)), false, kMinute / 2, true },
        { "Ogg Vorbis of 3 hours", hostile::bytes (longs::silentOgg (8000, 180 * kMinute)), true, tenMinutesAt (8000) + 1, true },
        { "FLAC of 3 hours", hostile::bytes (flac::silence (8000, 180 * kMinute)), true, tenMinutesAt (8000) + 1, true },
        { "FLAC of 3 hours, its length untold", hostile::bytes (flac::silence (8000, 180 * kMinute, 0)), true, tenMinutesAt (8000) + 1, true },
        { "FLAC of 3 minutes claiming a second", hostile::bytes (flac::silence (8000, 3 * kMinute, 8000)), true, 3 * kMinute, false },
        { "FLAC of exactly 10 minutes", hostile::bytes (flac::silence (8000, 10 * kMinute)), true, 10 * kMinute, false },
        { "WAV of 3 hours", hostile::sparseWav (8000, 180 * kMinute), false, 180 * kMinute, false },
        { "MP3 of 2 hours", hostile::bytes (longs::tinyMp3Frames (static_cast<int> (120 * kMinute / longs::kTinyMp3FrameSamples))), false, 120 * kMinute, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.root().getChildFile ("sound.wav");
        ASSERT_TRUE (c.make (file));
        sample_file::Request request;
        request.maxSeconds = 30.0;
        request.refuseLonger = false;
        request.measureLength = c.measure;
        const auto decoded = sample_file::decode (file, request);
        ASSERT_TRUE (decoded.ok()) << decoded.refusal;
        EXPECT_EQ (static_cast<juce::int64> (decoded.samples.size()), 30 * 8000) << "the start is kept";
        EXPECT_EQ (decoded.framesInFile, c.framesInFile);
        EXPECT_EQ (decoded.goesOn, c.goesOn);
        file.deleteFile();
    }
}

// libFLAC drops a frame that fails its checksum, so what is left of such a
// stream is not the sound: it is refused as damaged, whether the frames'
// checksums or their headers' fail, while the same frames with their
// checksums right decode to the audio they hold.
TEST_F (SampleFileTest, AFlacStreamWhoseFramesFailTheirChecksumsIsDamaged)
{
    const auto samples = hostile::toneSamples (10000);
    const auto file = temp.root().getChildFile ("tone.flac");
    for (const auto checksums : { flac::Checksums::frameSpoilt, flac::Checksums::headerSpoilt })
    {
        ASSERT_TRUE (hostile::write (file, flac::verbatim (44100, samples, 4096, checksums)));
        EXPECT_EQ (sample_file::decode (file).refusal, sample_file::kDamagedFlac);
    }
    // One frame of three spoilt: still damaged.
    const auto good = flac::verbatim (44100, samples, 4096, flac::Checksums::kept);
    const auto spoilt = flac::verbatim (44100, samples, 4096, flac::Checksums::frameSpoilt);
    const auto header = flac::streamHeader (44100, samples.size(), 4096).size();
    const auto frameBytes = flac::frame (0, 4096, flac::verbatimSubframe ({ samples.begin(), samples.begin() + 4096 })).size();
    auto mixed = good;
    mixed.replace (header + frameBytes, frameBytes, spoilt.substr (header + frameBytes, frameBytes));
    ASSERT_TRUE (hostile::write (file, mixed));
    EXPECT_EQ (sample_file::decode (file).refusal, sample_file::kDamagedFlac);

    ASSERT_TRUE (hostile::write (file, good));
    const auto decoded = sample_file::decode (file);
    ASSERT_TRUE (decoded.ok()) << decoded.refusal;
    ASSERT_EQ (decoded.samples.size(), samples.size());
    for (size_t i = 0; i < samples.size(); i += 97)
        EXPECT_FLOAT_EQ (decoded.samples[i], static_cast<float> (samples[i]) / 32768.0f) << i;
}
} // namespace
