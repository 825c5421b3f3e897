// The RIFF/WAVE header check: what it takes (with the frames the file holds
// and the chunks a decoder need not see) and why it refuses the rest.

#include "core/WaveHeader.h"
#include "support/RiffBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace velka::test::riff_bytes;
namespace wave_check = zib::velka::wave;
using zib::velka::wave::Verdict;

// Passes the length explicitly, so zero bytes inside the built file count as content and don't end
// it. This is the overload for bytes in memory; the one that takes a read function is exercised by
// the last test.
wave_check::Header check (const std::string& bytes) { return wave_check::check (bytes.data(), bytes.size()); }

// Arguments run format tag, channels, sample rate, bits. With its 8-byte chunk header this comes
// to 24 bytes, a size the offsets worked out below depend on.
const std::string kFormat = chunk ("fmt ", format (1, 1, 48000, 16));
// 100 mono 16-bit frames are 200 bytes, 208 with the chunk header.
const std::string kData = chunk ("data", pcm (100, 1, 16));

TEST (WaveHeader, PlainFileGivesItsFormatAndFrames)
{
    const auto header = check (wave (kFormat + kData));
    ASSERT_EQ (header.verdict, Verdict::playable);
    EXPECT_EQ (header.channels, 1);
    EXPECT_EQ (header.sampleRate, 48000u);
    EXPECT_EQ (header.bitsPerSample, 16);
    EXPECT_FALSE (header.isFloat);
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header: the offset is that
    // of the first sample, not of the chunk's id.
    EXPECT_EQ (header.dataOffset, 44u);
    EXPECT_EQ (header.frames, 100u);
    EXPECT_TRUE (header.otherChunkIds.empty());
    // A playable verdict has no message; the refusal test holds the other side, that a refusal's
    // text is not empty.
    EXPECT_STREQ (wave_check::describe (header.verdict), "");
}

TEST (WaveHeader, OtherChunksAreNamedByTheOffsetOfTheirIds)
{
    const auto list = chunk ("LIST", "INFO" + chunk ("INAM", "Kick"));
    // The loop count sits 28 bytes into the body, followed by one more 32-bit field and then 24
    // bytes for each loop. One loop is declared and one is there, so the chunk passes the marker
    // check.
    const auto sampler = chunk ("smpl", std::string (28, '\0') + le32 (1) + le32 (0) + std::string (24, '\0'));
    // The count of 2 is matched by 2 x 24 = 48 bytes of cue points.
    const auto cue = chunk ("cue ", le32 (2) + std::string (48, '\0'));
    const auto bytes = wave (list + kFormat + sampler + kData + cue + chunk ("odd!", "x"));
    const auto header = check (bytes);
    ASSERT_EQ (header.verdict, Verdict::playable);
    // Chunks begin after "RIFF", the 32-bit size and "WAVE". Adding up the chunk sizes gives list
    // at 12, format at 36, sampler at 60, data at 128, cue at 336 and "odd!" at 396.
    const std::uint64_t first = 12;
    const auto afterList = first + list.size();
    const auto afterFormat = afterList + kFormat.size();
    const auto afterSampler = afterFormat + sampler.size();
    const auto afterData = afterSampler + kData.size();
    // File order, with the format and data chunks left out: 12, 60, 336, 396. The one-byte "odd!"
    // chunk comes last, so its odd length shifts none of these offsets.
    EXPECT_EQ (header.otherChunkIds, (std::vector<std::uint64_t> { first, afterFormat, afterData, afterData + cue.size() }));
    EXPECT_EQ (header.dataOffset, afterSampler + 8);
    EXPECT_EQ (header.frames, 100u);
}

TEST (WaveHeader, FramesAreWhatTheFileHolds)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::uint64_t frames;
    };
    const std::string stereo24 = chunk ("fmt ", format (1, 2, 44100, 24));
    // Sizes that claim too much are cut to the bytes present, and a trailing partial frame is
    // dropped. In the half-frame case a frame is 6 bytes: 300 are claimed, 49 x 6 + 3 = 297 are
    // there, which makes 49 frames. In the RF64 case the data chunk's 32-bit size is the
    // 0xffffffff marker and ds64 carries the 64-bit size, 200 bytes, written as low and high
    // halves.
    const Case cases[] = {
        { "data claiming 4 GB", wave (kFormat + "data" + le32 (0xfffffff0) + pcm (10, 1, 16)), 10 },
        { "data claiming a little more", wave (kFormat + "data" + le32 (300) + pcm (100, 1, 16)), 100 },
        { "half a frame at the end", wave (stereo24 + "data" + le32 (6 * 50) + pcm (49, 2, 24) + "abc"), 49 },
        { "RIFF size beyond the file", "RIFF" + le32 (0xffffffff) + "WAVE" + kFormat + kData, 100 },
        { "RF64 with its sizes in ds64",
          "RF64" + le32 (0xffffffff) + "WAVE" + chunk ("ds64", std::string (8, '\x7f') + le32 (200) + le32 (0) + std::string (12, '\0'))
              + kFormat + "data" + le32 (0xffffffff) + pcm (100, 1, 16),
          100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto header = check (c.bytes);
        // Stops the whole test at the first refused case, since the frame count means nothing
        // without a playable verdict.
        ASSERT_EQ (header.verdict, Verdict::playable);
        EXPECT_EQ (header.frames, c.frames);
    }
}

TEST (WaveHeader, TakesEveryFormatADecoderPlays)
{
    struct Case
    {
        const char* what;
        std::string format;
        int channels, bits;
        bool isFloat;
    };
    // The 64-channel, 1 kHz and 768 kHz rows are the inclusive ends of the accepted ranges. The
    // refusal test holds their neighbours: 65 channels, 999 Hz and 768,001 Hz.
    const Case cases[] = {
        { "8-bit", format (1, 1, 48000, 8), 1, 8, false },
        { "24-bit stereo", format (1, 2, 48000, 24), 2, 24, false },
        { "32-bit integer", format (1, 1, 48000, 32), 1, 32, false },
        { "32-bit float", format (3, 1, 48000, 32), 1, 32, true },
        { "64 channels", format (1, 64, 48000, 16), 64, 16, false },
        { "1 kHz", format (1, 1, 1000, 16), 1, 16, false },
        { "768 kHz", format (1, 1, 768000, 16), 1, 16, false },
        { "extensible PCM", extensible (1, 4, 96000, 24), 4, 24, false },
        { "extensible float", extensible (3, 2, 96000, 32), 2, 32, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Room for exactly three frames: 4 channels of 24 bits give 4 * 24 / 8 * 3 = 36 bytes. The
        // 8-bit mono row gives an odd 3 bytes, and the count must still be 3.
        const auto header = check (wave (chunk ("fmt ", c.format) + chunk ("data", std::string (static_cast<size_t> (c.channels * c.bits / 8 * 3), '\0'))));
        ASSERT_EQ (header.verdict, Verdict::playable);
        EXPECT_EQ (header.channels, c.channels);
        EXPECT_EQ (header.bitsPerSample, c.bits);
        EXPECT_EQ (header.isFloat, c.isFloat);
        EXPECT_EQ (header.frames, 3u);
    }
}

TEST (WaveHeader, RefusesWhatCannotBePlayedAndSaysWhy)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        Verdict verdict;
    };
    // The data chunk is well formed, so the format alone decides the verdict. For 65 channels of
    // 16 bits a frame is 130 bytes, more than the 64 here, yet the channel verdict must win over
    // the one for no data.
    auto withFormat = [] (const std::string& fmt) { return wave (chunk ("fmt ", fmt) + chunk ("data", std::string (64, '\0'))); };
    std::string manyChunks;
    // With the format and data chunks added, the file holds two chunks more than kMaxChunks.
    for (int i = 0; i < wave_check::kMaxChunks; ++i)
        manyChunks += chunk ("JUNK", {});
    // A full-length extensible format: 22 is the size of what follows it, 2 bytes of valid bits, 4
    // of channel mask and 16 of subformat GUID. The GUID is neither PCM nor float, so the refusal
    // rests on it and not on a short chunk.
    const std::string oddGuid = format (0xfffe, 1, 48000, 16) + le16 (22) + le16 (16) + le32 (0) + std::string (16, '\x42');

    // Several rows have more than one fault or come close to another verdict, so they also fix
    // which one is reported. A smpl chunk running past the end is chunkPastEnd whatever its loop
    // count says; 5000 loops are refused although their bytes are present; 3 cue points need 72
    // bytes and find 48. In the RIFF size row, 4 + 24 = 28 ends the RIFF right after the format
    // chunk, so the data chunk behind it doesn't count.
    const Case cases[] = {
        { "nothing", {}, Verdict::notWave },
        { "text", "These are not the drums you are looking for.", Verdict::notWave },
        { "RIFF of another kind", "RIFF" + le32 (4) + "AVI ", Verdict::notWave },
        { "cut inside the RIFF header", "RIFF" + le32 (36) + "WA", Verdict::truncated },
        { "no chunks", wave ({}), Verdict::noFormat },
        { "data before the format", wave (kData + kFormat), Verdict::noFormat },
        { "format chunk of 14 bytes", wave (chunk ("fmt ", format (1, 1, 48000, 16).substr (0, 14)) + kData), Verdict::noFormat },
        { "ADPCM", withFormat (format (2, 1, 48000, 4, 256)), Verdict::unsupportedFormat },
        { "64-bit float", withFormat (format (3, 1, 48000, 64)), Verdict::unsupportedFormat },
        { "12-bit", withFormat (format (1, 1, 48000, 12, 2)), Verdict::unsupportedFormat },
        { "16-bit float", withFormat (format (3, 1, 48000, 16)), Verdict::unsupportedFormat },
        { "extensible of another kind", withFormat (oddGuid), Verdict::unsupportedFormat },
        { "extensible cut short", withFormat (extensible (1, 1, 48000, 16).substr (0, 24)), Verdict::unsupportedFormat },
        { "0 channels", withFormat (format (1, 0, 48000, 16, 2)), Verdict::badChannels },
        { "65 channels", withFormat (format (1, 65, 48000, 16)), Verdict::badChannels },
        { "3,000 channels", withFormat (format (1, 3000, 48000, 16)), Verdict::badChannels },
        { "0 Hz", withFormat (format (1, 1, 0, 16)), Verdict::badSampleRate },
        { "999 Hz", withFormat (format (1, 1, 999, 16)), Verdict::badSampleRate },
        { "768,001 Hz", withFormat (format (1, 1, 768001, 16)), Verdict::badSampleRate },
        { "4,294,967,295 Hz", withFormat (format (1, 1, 0xffffffff, 16)), Verdict::badSampleRate },
        { "block align 3 for 16-bit stereo", withFormat (format (1, 2, 48000, 16, 3)), Verdict::badBlockAlign },
        { "two format chunks", wave (kFormat + kFormat + kData), Verdict::duplicateChunk },
        { "two data chunks", wave (kFormat + kData + kData), Verdict::duplicateChunk },
        { "format past the end", wave ("fmt " + le32 (40) + format (1, 1, 48000, 16)), Verdict::chunkPastEnd },
        { "LIST past the end", wave (kFormat + kData + "LIST" + le32 (1000000) + "INFO"), Verdict::chunkPastEnd },
        { "smpl claiming 2 GB", wave (kFormat + kData + chunk ("smpl", std::string (28, '\0') + le32 (0x7fffffff) + le32 (0), 0x7ffffff0)),
          Verdict::chunkPastEnd },
        { "smpl loops that do not fit", wave (kFormat + kData + chunk ("smpl", std::string (28, '\0') + le32 (2) + le32 (0) + std::string (24, '\0'))),
          Verdict::badMarkerChunk },
        { "smpl shorter than its fields", wave (kFormat + kData + chunk ("smpl", std::string (20, '\0'))), Verdict::badMarkerChunk },
        { "smpl with too many loops", wave (kFormat + kData + chunk ("smpl", std::string (28, '\0') + le32 (5000) + le32 (0) + std::string (5000 * 24, '\0'))),
          Verdict::badMarkerChunk },
        { "cue points that do not fit", wave (kFormat + kData + chunk ("cue ", le32 (3) + std::string (48, '\0'))), Verdict::badMarkerChunk },
        { "cue without its count", wave (kFormat + kData + chunk ("cue ", "ab")), Verdict::badMarkerChunk },
        { "more chunks than any sound has", wave (kFormat + manyChunks + kData), Verdict::tooManyChunks },
        { "no data chunk", wave (kFormat), Verdict::noData },
        { "half a frame of data", wave (chunk ("fmt ", format (1, 2, 48000, 16)) + chunk ("data", "ab")), Verdict::noData },
        { "data beyond the RIFF size", "RIFF" + le32 (4 + static_cast<std::uint32_t> (kFormat.size())) + "WAVE" + kFormat + kData, Verdict::noData },
        { "RF64 without ds64", "RF64" + le32 (0xffffffff) + "WAVE" + kFormat + kData, Verdict::noData },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto header = check (c.bytes);
        // EXPECT and not ASSERT, so one wrong verdict doesn't hide the rows after it.
        EXPECT_EQ (header.verdict, c.verdict);
        EXPECT_FALSE (header.playable());
        // A refused file reports no length, even where its data chunk was sound.
        EXPECT_EQ (header.frames, 0u);
        EXPECT_STRNE (wave_check::describe (header.verdict), "");
    }
}

// A header that says the file holds no sound is refused for what it says,
// not for what follows it: a data chunk of 0 bytes that ends the RIFF, a
// second of sound after it.
TEST (WaveHeader, ADataChunkSayingNoBytesIsRefusedAsSaid)
{
    // The RIFF size is 4 + 24 + 8 = 36, which ends the RIFF at byte 44, just after the data
    // chunk's header. The 96,000 bytes of samples begin there.
    const auto bytes = "RIFF" + le32 (static_cast<std::uint32_t> (4 + kFormat.size() + 8)) + "WAVE" + kFormat + "data" + le32 (0) + pcm (48000, 1, 16);
    const auto header = check (bytes);
    EXPECT_EQ (header.verdict, Verdict::noData);
    EXPECT_EQ (header.frames, 0u);
    // describe sees just the verdict, so this sentence also serves the other noData cases, such as
    // a file with no data chunk.
    EXPECT_STREQ (wave_check::describe (header.verdict), "the file says it holds no sound");
}

// Four bytes of a chunk id after the last chunk, inside the RIFF size: a
// reader would take them for a format chunk of zeros.
TEST (WaveHeader, PartialChunkHeaderAtTheEndIsHidden)
{
    const auto body = kFormat + kData;
    // The size is 4 + 232 + 4 = 240, so the RIFF ends at byte 248, together with the file. The
    // stray id takes the last four bytes and has no size field after it.
    const auto bytes = "RIFF" + le32 (static_cast<std::uint32_t> (4 + body.size() + 4)) + "WAVE" + body + "fmt ";
    const auto header = check (bytes);
    ASSERT_EQ (header.verdict, Verdict::playable);
    // The fragment doesn't make the file unplayable or count as a second format chunk; its offset,
    // 12 + 232 = 244, is listed like that of an ordinary extra chunk.
    EXPECT_EQ (header.otherChunkIds, (std::vector<std::uint64_t> { 12 + body.size() }));
}

TEST (WaveHeader, ReadsOnlyThroughTheCallersFunction)
{
    const auto bytes = wave (kFormat + kData);
    int reads = 0;
    // The reader's contract as used here: copy what is there from the offset and return the number
    // of bytes copied, fewer than asked near the end and 0 past it.
    const wave_check::ReadAt read = [&] (std::uint64_t offset, void* into, std::size_t size) -> std::size_t {
        ++reads;
        // Must come before the subtraction below, which is unsigned and would wrap to a huge count
        // for an offset past the end.
        if (offset >= bytes.size())
            return 0;
        const auto n = std::min<std::size_t> (size, bytes.size() - offset);
        std::memcpy (into, bytes.data() + offset, n);
        return n;
    };
    EXPECT_EQ (wave_check::check (read, bytes.size()).verdict, Verdict::playable);
    EXPECT_GT (reads, 0);

    // A file that stops answering part way is cut short, not believed.
    const wave_check::ReadAt failing = [&] (std::uint64_t offset, void* into, std::size_t size) -> std::size_t {
        // Byte 20 is where the format chunk's body starts, after 12 bytes of RIFF header and 8 of
        // chunk header. The test is on where a read begins, while the size passed to check stays
        // that of the full file.
        return offset < 20 ? read (offset, into, size) : 0;
    };
    EXPECT_EQ (wave_check::check (failing, bytes.size()).verdict, Verdict::truncated);
    // With no function to call, the claimed 100 bytes count for nothing: the verdict is the one
    // for an empty file, not truncated.
    EXPECT_EQ (wave_check::check (wave_check::ReadAt {}, 100).verdict, Verdict::notWave);
}
} // namespace
