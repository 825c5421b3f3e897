// The one way in for sample files, beyond the hostile table: the caller's
// limits (frames, seconds, refuse or take the start), the two mixes, values
// made safe per channel before any average, links to files, uncompressed
// formats held to the bytes they have, and why a file was refused.

#include "samples/SampleLibraryTestKit.h"
#include "support/RiffBytes.h"
#include "ui/samples/SampleFile.h"

#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>

namespace
{
namespace sample_file = zib::ui::sample_file;
using namespace velka::test::samples;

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
    EXPECT_FALSE (sample_file::isRegularFile (fifo));
    EXPECT_FALSE (sample_file::isRegularFile (folder));
    EXPECT_FALSE (sample_file::isRegularFile (juce::File()));
}
} // namespace
