// The AIFF/AIFF-C header check: what it takes (with the frames the file holds
// and the chunks a decoder need not see) and why it refuses the rest.

#include "core/AiffHeader.h"
#include "support/AiffBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace velka::test::aiff_bytes;
namespace aiff_check = zib::velka::aiff;
using zib::velka::wave::Verdict;

// Passes the string's own size, so zero bytes inside a built file count as data and do not end it
// early.
aiff_check::Header check (const std::string& bytes) { return aiff_check::check (bytes.data(), bytes.size()); }

// COMM and SSND agree with each other: one channel, 100 frames of 16 bits at 44,100 Hz, and 200
// bytes of samples. Changing either one shifts the frame counts and offsets expected below.
const std::string kCommon = chunk ("COMM", common (1, 100, 16, 44100));
const std::string kSound = chunk ("SSND", sound (pcm (100, 1, 16)));

TEST (AiffHeader, PlainFileGivesItsFormatFramesAndTheChunksToHide)
{
    // One complete marker: a count of 1, then ID 1, position 0 and a three-letter name behind its
    // length byte, 12 bytes in all. The count has to fit the bytes, or the file would be refused
    // as badMarkerChunk.
    const auto marks = chunk ("MARK", be16 (1) + be16 (1) + be32 (0) + std::string (1, '\x03') + "Hit");
    const auto bytes = aiff (chunk ("FVER", be32 (0xa2805140)) + kCommon + marks + kSound + chunk ("ANNO", "x"));
    const auto header = check (bytes);
    ASSERT_EQ (header.verdict, Verdict::playable);
    EXPECT_EQ (header.channels, 1);
    EXPECT_EQ (header.sampleRate, 44100u);
    EXPECT_EQ (header.bitsPerSample, 16);
    EXPECT_FALSE (header.isFloat);
    EXPECT_EQ (header.frames, 100u);
    // Offsets run from the start of the file to a chunk's four-letter ID. FVER follows the 12-byte
    // FORM header and takes 8 + 4 bytes, COMM takes 8 + 18, so MARK lies at 50. MARK's 20 bytes
    // and SSND's 216 then put ANNO at 286. COMM and SSND stay off the list because a decoder needs
    // both.
    const std::uint64_t first = 12;
    const auto afterCommon = first + 12 + kCommon.size();
    const auto afterSound = afterCommon + marks.size() + kSound.size();
    EXPECT_EQ (header.otherChunkIds, (std::vector<std::uint64_t> { first, afterCommon, afterSound }));
    // The samples begin 16 bytes into SSND, after its 8-byte chunk header and the 8 bytes of
    // offset and block size: 50 + 20 + 16 = 86.
    EXPECT_EQ (header.dataOffset, afterCommon + marks.size() + 16);
}

TEST (AiffHeader, TakesTheFormatsAReaderPlays)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        int channels;
        std::uint32_t rate;
        int bits;
        bool isFloat;
    };
    // Each row holds 10 frames, so the sample bytes must follow the format: the float row needs 10
    // x 4 = 40 bytes. 64 channels is the most that passes; the refusal table has 65.
    const Case cases[] = {
        { "8-bit stereo", plainAiff (2, 8, 10, 22050), 2, 22050, 8, false },
        { "24-bit at 96 kHz", plainAiff (1, 24, 10, 96000), 1, 96000, 24, false },
        { "64 channels of 32-bit", plainAiff (64, 32, 10, 48000), 64, 48000, 32, false },
        { "AIFF-C little-endian", aifc (chunk ("COMM", common (1, 10, 16, 48000, "sowt")) + chunk ("SSND", sound (pcm (10, 1, 16)))), 1, 48000, 16, false },
        { "AIFF-C float", aifc (chunk ("COMM", common (1, 10, 32, 8000, "fl32")) + chunk ("SSND", sound (std::string (40, '\0')))), 1, 8000, 32, true },
        { "AIFF-C uncompressed", aifc (chunk ("COMM", common (2, 10, 16, 768000, "NONE")) + chunk ("SSND", sound (pcm (10, 2, 16)))), 2, 768000, 16, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto header = check (c.bytes);
        // A failed ASSERT leaves the whole test, so the rows after it do not run; the trace tells
        // which row it was.
        ASSERT_EQ (header.verdict, Verdict::playable);
        EXPECT_EQ (header.channels, c.channels);
        EXPECT_EQ (header.sampleRate, c.rate);
        EXPECT_EQ (header.bitsPerSample, c.bits);
        EXPECT_EQ (header.isFloat, c.isFloat);
        EXPECT_EQ (header.frames, 10u);
    }
}

TEST (AiffHeader, FramesAreWhatTheFileHolds)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        // The smaller of COMM's count and the whole frames in the bytes present after the SSND
        // offset.
        std::uint64_t frames;
    };
    // The sizes in SSND and FORM may overstate the file without a refusal; only the bytes there
    // count. An offset of 20 leaves 180 of 200 bytes, which is 90 frames of 2 bytes. In the last
    // row a frame takes 2 x 3 = 6 bytes, so 294 + 3 bytes give 49 frames and the odd 3 are
    // dropped.
    const Case cases[] = {
        { "SSND claiming 4 GB", aiff (kCommon + "SSND" + be32 (0xfffffff0) + sound (pcm (10, 1, 16))), 10 },
        { "COMM claiming more frames than the sound holds", aiff (chunk ("COMM", common (1, 5000, 16, 44100)) + kSound), 100 },
        { "COMM claiming fewer", aiff (chunk ("COMM", common (1, 40, 16, 44100)) + kSound), 40 },
        { "an offset into the sound", aiff (kCommon + chunk ("SSND", be32 (20) + be32 (0) + pcm (100, 1, 16))), 90 },
        { "FORM size beyond the file", "FORM" + be32 (0x7fffffff) + "AIFF" + kCommon + kSound, 100 },
        { "half a frame at the end", aiff (chunk ("COMM", common (2, 100, 24, 44100)) + chunk ("SSND", sound (pcm (49, 2, 24) + "abc"))), 49 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto header = check (c.bytes);
        ASSERT_EQ (header.verdict, Verdict::playable);
        EXPECT_EQ (header.frames, c.frames);
    }
}

TEST (AiffHeader, RefusesWhatCannotPlayOrWouldMakeAReaderSpin)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        Verdict verdict;
    };
    // Repeated MARK chunks must be refused for their false counts, so the verdict is
    // badMarkerChunk and not duplicateChunk.
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += markFlood (0xffff);
    // Each of these chunks is valid and empty, so only their number can cause the refusal.
    std::string manyChunks;
    for (int i = 0; i < 5000; ++i)
        manyChunks += chunk ("ANNO", {});
    // Each row expects one exact verdict, so the order of the checks matters where a file has
    // several faults. An oversized SSND is cut to the file, but an APPL chunk past the end is
    // refused; likewise a FORM size of 0x7fffffff passes above and 0x80000000 does not. The
    // negative rate is 44,100 as an 80-bit float with the sign bit set, 0xc00e in place of 0x400e.
    const Case cases[] = {
        { "a WAV file", "RIFF" + std::string (8, '\0'), Verdict::notWave },
        { "FORM of another type", form ("8SVX", kCommon + kSound), Verdict::notWave },
        { "cut inside the FORM header", "FORM" + be32 (100) + "AI", Verdict::truncated },
        { "40 MARK chunks claiming 65,535 markers in 2 bytes", aiff (kCommon + forty + kSound), Verdict::badMarkerChunk },
        { "MARK claiming more markers than it holds", aiff (kCommon + chunk ("MARK", be16 (3) + std::string (16, '\0')) + kSound), Verdict::badMarkerChunk },
        { "COMT claiming 65,535 comments", aiff (kCommon + chunk ("COMT", be16 (0xffff) + std::string (8, '\0')) + kSound), Verdict::badMarkerChunk },
        { "an empty MARK", aiff (kCommon + chunk ("MARK", {}) + kSound), Verdict::badMarkerChunk },
        { "COMM after SSND", aiff (kSound + kCommon), Verdict::noFormat },
        { "no COMM", aiff (kSound), Verdict::noFormat },
        { "COMM too short", aiff (chunk ("COMM", be16 (1) + be32 (100)) + kSound), Verdict::noFormat },
        { "COMM cut inside its compression type", aiff (chunk ("COMM", common (1, 100, 16, 44100) + "NO") + kSound), Verdict::noFormat },
        { "two COMM chunks", aiff (kCommon + kCommon + kSound), Verdict::duplicateChunk },
        { "two SSND chunks", aiff (kCommon + kSound + kSound), Verdict::duplicateChunk },
        { "0 channels", aiff (chunk ("COMM", common (0, 100, 16, 44100)) + kSound), Verdict::badChannels },
        { "65 channels", plainAiff (65, 16, 10), Verdict::badChannels },
        { "rate 0", plainAiff (1, 16, 10, 0), Verdict::badSampleRate },
        { "rate 999 Hz", plainAiff (1, 16, 10, 999), Verdict::badSampleRate },
        { "rate 4,294,967,295 Hz", plainAiff (1, 16, 10, 0xffffffff), Verdict::badSampleRate },
        { "a negative rate", aiff (chunk ("COMM", be16 (1) + be32 (10) + be16 (16) + "\xc0\x0e\xac\x44" + std::string (6, '\0')) + kSound), Verdict::badSampleRate },
        { "12-bit", plainAiff (1, 12, 10), Verdict::unsupportedFormat },
        { "an unknown compression", aifc (chunk ("COMM", common (1, 10, 16, 44100, "ima4")) + kSound), Verdict::unsupportedFormat },
        { "16-bit float", aifc (chunk ("COMM", common (1, 10, 16, 44100, "fl32")) + kSound), Verdict::unsupportedFormat },
        { "a chunk past the end", aiff (kCommon + kSound + "APPL" + be32 (1000000) + "abcd"), Verdict::chunkPastEnd },
        { "FORM claiming more than 2 GB", "FORM" + be32 (0x80000000) + "AIFF" + kCommon + kSound, Verdict::chunkPastEnd },
        { "5,000 chunks", aiff (kCommon + manyChunks + kSound), Verdict::tooManyChunks },
        { "no SSND", aiff (kCommon), Verdict::noData },
        { "SSND without a whole frame", aiff (kCommon + chunk ("SSND", sound ("x"))), Verdict::noData },
        { "SSND offset past its chunk", aiff (kCommon + chunk ("SSND", be32 (1000) + be32 (0) + pcm (100, 1, 16))), Verdict::noData },
        { "COMM claiming 2^31 frames", aiff (chunk ("COMM", common (1, 0x80000000, 16, 44100)) + kSound), Verdict::noData },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto header = check (c.bytes);
        EXPECT_EQ (header.verdict, c.verdict);
        // A refused file must report 0 frames, even where its COMM was read and counted some
        // before the fault was met.
        EXPECT_EQ (header.frames, c.verdict == Verdict::playable ? header.frames : 0u);
    }
}

// A COMM chunk that counts 0 frames before a whole SSND: refused for what
// the header says, in the WAV check's words.
TEST (AiffHeader, ACommonChunkCountingNoFramesIsRefusedAsSaid)
{
    const auto header = check (aiff (chunk ("COMM", common (1, 0, 16, 44100)) + kSound));
    EXPECT_EQ (header.verdict, Verdict::noData);
    EXPECT_EQ (header.frames, 0u);
    // Compares the text itself, so rewording the message for noData breaks this test although the
    // verdict is unchanged.
    EXPECT_STREQ (zib::velka::wave::describe (header.verdict), "the file says it holds no sound");
}

TEST (AiffHeader, NoPrefixOfAGoodFileIsMisread)
{
    // A MARK that counts 0 markers is valid, unlike the MARK without any bytes in the refusal
    // table. With it the samples start at 12 + 10 + 26 + 16 = 64.
    const auto bytes = aiff (chunk ("MARK", be16 (0)) + kCommon + kSound);
    for (std::size_t size = 0; size < bytes.size(); ++size)
    {
        // The bytes beyond size are still the real file, so a check that read past the size it was
        // given would find the whole sound and break the bound below.
        const auto header = aiff_check::check (bytes.data(), size);
        if (header.playable())
        {
            // A cut inside the samples may still play with fewer frames, 2 bytes each. A prefix of
            // 75 bytes has room for 5, as 64 + 10 = 74; reporting 6 would need 76.
            EXPECT_LE (header.dataOffset + header.frames * 2, size);
        }
    }
    // The size claims 10 bytes, so the pointer has to be tested before anything is read through
    // it.
    EXPECT_EQ (aiff_check::check (nullptr, 10).verdict, Verdict::notWave);
}
} // namespace
