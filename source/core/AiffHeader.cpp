/*
 * Judges an AIFF or AIFF-C file by walking its chunks through a read callback, without touching
 * the samples beyond finding where they lie. The format chunk must come first, since the sound
 * chunk's frame count is worked out from the channels and bits it leaves in the shared header. The
 * first verdict other than playable ends the walk and is returned in a fresh header, so a refused
 * file carries no half-filled fields. A file in memory takes the same path through a reader made
 * over its bytes.
 */
#include "core/AiffHeader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zib::velka::aiff
{
namespace
{
using wave::kMaxChannels;
using wave::kMaxChunks;
using wave::kMaxSampleRate;
using wave::kMinSampleRate;

constexpr std::size_t kFormHeaderBytes = 12; // "FORM", size, "AIFF"/"AIFC"
constexpr std::size_t kChunkHeaderBytes = 8; // id, size
constexpr std::uint32_t kCommBytes = 18;     // channels, frames, bits, 80-bit rate
constexpr std::uint32_t kCommTypeBytes = 22; // with the AIFF-C compression type
constexpr std::uint32_t kSoundHeaderBytes = 8; // "SSND" offset and block size
// The smallest marker: id, position, an empty name and its pad byte; the
// smallest comment: time stamp, marker id, an empty text's length.
constexpr std::uint32_t kMinMarkerBytes = 8;
constexpr std::uint32_t kMinCommentBytes = 8;
constexpr std::uint32_t kCountBytes = 2;

std::uint16_t be16 (const std::uint8_t* p) noexcept { return static_cast<std::uint16_t> ((p[0] << 8) | p[1]); }

std::uint32_t be32 (const std::uint8_t* p) noexcept
{
    return (static_cast<std::uint32_t> (p[0]) << 24) | (static_cast<std::uint32_t> (p[1]) << 16)
           | (static_cast<std::uint32_t> (p[2]) << 8) | static_cast<std::uint32_t> (p[3]);
}

bool is (const std::uint8_t* p, const char (&id)[5]) noexcept { return std::memcmp (p, id, 4) == 0; }

// The 80-bit extended rate as an AIFF reader takes it: whole hertz, exponents
// that give less than 2^30 Hz, anything else refused.
bool readRate (const std::uint8_t* extended, std::uint32_t& rate) noexcept
{
    // The value is the top 32 mantissa bits shifted right by 31 less the unbiased exponent. For
    // 44100 Hz the exponent is 16398 and those bits are 0xAC440000, so a shift of 16 gives 0xAC44,
    // or 44100.
    constexpr std::uint16_t kExponentOf2To31 = 16414; // bias 16383 + 31
    const auto exponent = be16 (extended);
    // Refuses negative rates and exponents outside 0x4000 to 0x401c. That keeps the shift below
    // between 2 and 30, always defined for 32 bits; rates under 2 Hz fall out here too.
    if ((extended[0] & 0x80) != 0 || extended[0] != 0x40 || extended[1] > 0x1c)
        return false;
    rate = be32 (extended + 2) >> (kExponentOf2To31 - exponent);
    return true;
}

Header refused (Verdict verdict)
{
    Header header;
    header.verdict = verdict;
    return header;
}

class Walk
{
public:
    Walk (const ReadAt& read, std::uint64_t fileSize) : read_ (read), fileSize_ (fileSize) {}

    Header run()
    {
        std::uint8_t head[kFormHeaderBytes] {};
        const auto got = read_ (0, head, sizeof (head));
        // A file too short to hold the id, or with another id, is another format's to judge. One
        // that starts with "FORM" but ends inside the header counts as truncated.
        if (got < 4 || ! is (head, "FORM"))
            return refused (Verdict::notWave);
        if (got < sizeof (head))
            return refused (Verdict::truncated);
        if (! is (head + 8, "AIFF") && ! is (head + 8, "AIFC"))
            return refused (Verdict::notWave);
        // A reader takes the size as signed: beyond 2 GB it reads no chunks.
        const auto formBytes = be32 (head + 4);
        if (formBytes > static_cast<std::uint32_t> (std::numeric_limits<std::int32_t>::max()))
            return refused (Verdict::chunkPastEnd);
        // The stored size leaves out the id and the size field itself, hence the 8 added: a size
        // of 46 ends at byte 54. Capping at the file size keeps the subtraction in the loop from
        // wrapping below zero.
        const auto end = std::min<std::uint64_t> (kChunkHeaderBytes + std::uint64_t { formBytes }, fileSize_);

        std::uint64_t pos = kFormHeaderBytes;
        int chunks = 0;
        while (pos < end)
        {
            if (fileSize_ - pos < kChunkHeaderBytes)
            {
                // A partial header at the very end: a reader still takes its id.
                header_.otherChunkIds.push_back (pos);
                break;
            }
            // An empty chunk moves the walk on by only 8 bytes, so this cap bounds the reads a
            // file full of them could cause.
            if (++chunks > kMaxChunks)
                return refused (Verdict::tooManyChunks);
            std::uint8_t chunk[kChunkHeaderBytes] {};
            if (read_ (pos, chunk, sizeof (chunk)) != sizeof (chunk))
                return refused (Verdict::truncated);
            const auto length = be32 (chunk + 4);
            const auto body = pos + kChunkHeaderBytes;

            Verdict verdict = Verdict::playable;
            // Tested before the length check, which is what lets this chunk alone run past the end
            // of the file.
            if (is (chunk, "SSND"))
            {
                verdict = takeSound (body, length);
            }
            else if (length > fileSize_ - body)
            {
                verdict = Verdict::chunkPastEnd;
            }
            else if (is (chunk, "COMM"))
            {
                verdict = takeCommon (body, length);
            }
            else
            {
                if (is (chunk, "MARK"))
                    verdict = checkCount (body, length, kMinMarkerBytes);
                else if (is (chunk, "COMT"))
                    verdict = checkCount (body, length, kMinCommentBytes);
                // Stores the offset of the chunk's id in the file, not the id's text.
                header_.otherChunkIds.push_back (pos);
            }
            if (verdict != Verdict::playable)
                return refused (verdict);
            // Chunks are padded to an even length: a body of 5 bytes is followed by one pad byte,
            // so the next header is 6 bytes after the body's start. The sum is 64-bit and cannot
            // wrap; after an overrunning sound chunk it lands past the end and stops the loop.
            pos = body + length + (length & 1);
        }

        if (! haveCommon_)
            return refused (Verdict::noFormat);
        // Zero frames can come from a format chunk that claims none or from sound data shorter
        // than one frame.
        if (! haveSound_ || header_.frames == 0)
            return refused (Verdict::noData);
        header_.verdict = Verdict::playable;
        // Moves the member out to spare a copy of the chunk list, so a walk can be run only once.
        return std::move (header_);
    }

private:
    Verdict takeCommon (std::uint64_t body, std::uint32_t length)
    {
        if (haveCommon_)
            return Verdict::duplicateChunk;
        // A reader reads the compression type whenever the chunk is longer
        // than the plain fields, so it must be there whole.
        if (length < kCommBytes || (length > kCommBytes && length < kCommTypeBytes))
            return Verdict::noFormat;
        std::uint8_t common[kCommTypeBytes] {};
        // Reads at most 22 bytes; whatever follows the compression type in a longer chunk is
        // ignored.
        const auto want = std::min<std::size_t> (length, sizeof (common));
        if (read_ (body, common, want) != want)
            return Verdict::truncated;
        haveCommon_ = true;

        const auto channels = be16 (common);
        claimedFrames_ = be32 (common + 2);
        const auto bits = be16 (common + 6);
        bool isFloat = false;
        // With just the plain 18 bytes there is no type to read, and the samples are taken as
        // integers.
        if (length > kCommBytes)
        {
            const auto* type = common + kCommBytes;
            isFloat = is (type, "fl32") || is (type, "FL32");
            if (! isFloat && ! is (type, "NONE") && ! is (type, "twos") && ! is (type, "sowt"))
                return Verdict::unsupportedFormat;
        }
        std::uint32_t rate = 0;
        if (channels == 0 || channels > kMaxChannels)
            return Verdict::badChannels;
        if (! readRate (common + 8, rate) || rate < kMinSampleRate || rate > kMaxSampleRate)
            return Verdict::badSampleRate;
        // Every accepted depth is a whole number of bytes, and channels is at least 1, so the
        // bytes per frame in takeSound cannot be zero.
        const bool knownBits = isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
        if (! knownBits)
            return Verdict::unsupportedFormat;

        header_.channels = channels;
        header_.sampleRate = rate;
        header_.bitsPerSample = bits;
        header_.isFloat = isFloat;
        return Verdict::playable;
    }

    // Finds where the samples start and how many whole frames are really there. Relies on
    // takeCommon having filled the header.
    Verdict takeSound (std::uint64_t body, std::uint32_t length)
    {
        if (haveSound_)
            return Verdict::duplicateChunk;
        if (! haveCommon_)
            return Verdict::noFormat;
        haveSound_ = true;
        if (length < kSoundHeaderBytes)
            return Verdict::noData;
        std::uint8_t offset[4] {};
        if (read_ (body, offset, sizeof (offset)) != sizeof (offset))
            return Verdict::truncated;
        // The sound starts after the offset and block size, plus the offset.
        const std::uint64_t skip = kSoundHeaderBytes + std::uint64_t { be32 (offset) };
        if (skip > length)
            return Verdict::noData;
        const auto start = body + skip;
        // The inner min turns a start beyond the file into zero bytes held instead of a wrapped
        // difference.
        const std::uint64_t held = std::min<std::uint64_t> (length - skip, fileSize_ - std::min (start, fileSize_));
        const auto bytesPerFrame = static_cast<std::uint64_t> (header_.channels) * static_cast<std::uint64_t> (header_.bitsPerSample / 8);
        // A reader takes the frame count as signed: beyond 2^31 it has none.
        if (claimedFrames_ > static_cast<std::uint32_t> (std::numeric_limits<std::int32_t>::max()))
            return Verdict::noData;
        header_.dataOffset = start;
        // The smaller of what is held and what was claimed. For 16-bit stereo with 1000 bytes
        // held, 250 frames fit; a claim of 300 still gives 250, and a claim of 200 gives 200.
        header_.frames = std::min<std::uint64_t> (held / bytesPerFrame, claimedFrames_);
        return Verdict::playable;
    }

    // A marker or comment chunk: its count of entries of at least minBytes
    // each must fit in the chunk.
    Verdict checkCount (std::uint64_t body, std::uint32_t length, std::uint32_t minBytes)
    {
        if (length < kCountBytes)
            return Verdict::badMarkerChunk;
        std::uint8_t count[kCountBytes] {};
        if (read_ (body, count, sizeof (count)) != sizeof (count))
            return Verdict::truncated;
        const std::uint64_t n = be16 (count);
        // The sum is 64-bit, so a large count cannot wrap past the test. Three markers need 2 + 3
        // * 8 = 26 bytes.
        if (n > kMaxMarkers || kCountBytes + n * minBytes > length)
            return Verdict::badMarkerChunk;
        return Verdict::playable;
    }

    // Only a reference: the reader must outlive the walk, as it does when check runs a temporary
    // Walk within one expression.
    const ReadAt& read_;
    const std::uint64_t fileSize_;
    Header header_;
    bool haveCommon_ = false;
    bool haveSound_ = false;
    // Kept from the format chunk until takeSound can compare it with the bytes held.
    std::uint32_t claimedFrames_ = 0;
};
} // namespace

Header check (const ReadAt& read, std::uint64_t fileSize)
{
    if (! read)
        return refused (Verdict::notWave);
    return Walk (read, fileSize).run();
}

Header check (const void* bytes, std::size_t size)
{
    // A null pointer counts as an empty file, whatever size says.
    return check (wave::readFromMemory (bytes, size), bytes == nullptr ? 0 : size);
}
} // namespace zib::velka::aiff
