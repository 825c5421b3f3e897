/*
 * Walks the chunks of a RIFF or RF64 WAVE file through a positional read callback and decides
 * whether it can be played, without reading the samples. The walk runs to the declared or the real
 * end, whichever comes first, and gathers the format, the data offset, the frame count and the
 * positions of other chunks. The format has to come before the data, because frames are counted
 * with its frame size. The first problem ends the walk with a fresh Header that carries just the
 * verdict.
 */
#include "core/WaveHeader.h"

#include <algorithm>
#include <cstring>

namespace zib::velka::wave
{
namespace
{
constexpr std::size_t kRiffHeaderBytes = 12;  // "RIFF", size, "WAVE"
constexpr std::size_t kChunkHeaderBytes = 8;  // id, size
constexpr std::uint32_t kFormatBytes = 16;    // the plain "fmt " fields
constexpr std::uint32_t kExtensibleBytes = 40; // with the sub-format GUID
constexpr std::uint32_t kDs64Bytes = 28;      // RF64's sizes: RIFF, data, frames, table length
constexpr std::uint32_t kSampleChunkBytes = 36; // "smpl" fields before its loops
constexpr std::uint32_t kSampleLoopBytes = 24;
constexpr std::uint32_t kCueChunkBytes = 4;     // the count before the points
constexpr std::uint32_t kCuePointBytes = 24;

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xfffe;

std::uint16_t le16 (const std::uint8_t* p) noexcept { return static_cast<std::uint16_t> (p[0] | (p[1] << 8)); }

// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t le32 (const std::uint8_t* p) noexcept
{
    return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8)
           | (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
}

std::uint64_t le64 (const std::uint8_t* p) noexcept
{
    return static_cast<std::uint64_t> (le32 (p)) | (static_cast<std::uint64_t> (le32 (p + 4)) << 32);
}

// The array type accepts only literals of four characters plus the terminator, so an id of the
// wrong length does not compile.
bool is (const std::uint8_t* p, const char (&id)[5]) noexcept { return std::memcmp (p, id, 4) == 0; }

// The sub-format GUIDs a WAV decoder plays: PCM and IEEE float (the
// KSDATAFORMAT family, told apart by their first four bytes) and PCM
// ambisonics.
bool isSubFormat (const std::uint8_t* guid, std::uint32_t first) noexcept
{
    static constexpr std::uint8_t kTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    return le32 (guid) == first && std::memcmp (guid + 4, kTail, sizeof (kTail)) == 0;
}

bool isAmbisonicPcm (const std::uint8_t* guid) noexcept
{
    static constexpr std::uint8_t kAmbisonic[16] = { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                                    0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
    return std::memcmp (guid, kAmbisonic, sizeof (kAmbisonic)) == 0;
}

// The format chunk's body (at least kFormatBytes, kExtensibleBytes for the
// extensible form) into the header; the verdict when it cannot be played.
Verdict readFormat (const std::uint8_t* body, std::uint32_t length, Header& header) noexcept
{
    // Fields sit at fixed little-endian offsets. The byte rate at offset 8 is passed over, neither
    // read nor checked.
    const auto tag = le16 (body);
    const auto channels = le16 (body + 2);
    const auto rate = le32 (body + 4);
    const auto blockAlign = le16 (body + 12);
    const auto bits = le16 (body + 14);

    bool isFloat = tag == kFormatFloat;
    bool isPcm = tag == kFormatPcm;
    // The extensible tag does not tell the sample kind; the sub-format GUID at byte 24 does, and a
    // body under 40 bytes cannot hold all of it.
    if (tag == kFormatExtensible)
    {
        if (length < kExtensibleBytes)
            return Verdict::unsupportedFormat;
        const auto* guid = body + 24;
        isFloat = isSubFormat (guid, kFormatFloat);
        isPcm = isSubFormat (guid, kFormatPcm) || isAmbisonicPcm (guid);
    }
    if (! isFloat && ! isPcm)
        return Verdict::unsupportedFormat;
    if (channels == 0 || channels > kMaxChannels)
        return Verdict::badChannels;
    if (rate < kMinSampleRate || rate > kMaxSampleRate)
        return Verdict::badSampleRate;
    // Float is accepted at 32 bits only, so 64-bit float is refused.
    const bool knownBits = isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (! knownBits)
        return Verdict::unsupportedFormat;
    // Two channels of 24 bits need 2 * 3 = 6 bytes. The accepted depths are whole bytes, so the
    // division is exact, and the frame size used later by takeData cannot be zero.
    if (blockAlign != channels * (bits / 8))
        return Verdict::badBlockAlign;

    // The header is written only after every check has passed.
    header.channels = channels;
    header.sampleRate = rate;
    header.bitsPerSample = bits;
    header.isFloat = isFloat;
    return Verdict::playable;
}

// A "smpl" or "cue " chunk: its count must fit in its size.
Verdict checkMarkers (const ReadAt& read, std::uint64_t body, std::uint32_t length, std::uint32_t fixedBytes,
                      std::uint32_t countAt, std::uint32_t entryBytes)
{
    // countAt must lie within fixedBytes; this test then makes sure that the count belongs to the
    // chunk.
    if (length < fixedBytes)
        return Verdict::badMarkerChunk;
    std::uint8_t count[4] {};
    if (read (body + countAt, count, sizeof (count)) != sizeof (count))
        return Verdict::truncated;
    // Held in 64 bits so that the product below cannot overflow. Two sample loops need 36 + 2 * 24
    // = 84 bytes; a longer chunk is accepted.
    const std::uint64_t n = le32 (count);
    if (n > kMaxMarkers || fixedBytes + n * entryBytes > length)
        return Verdict::badMarkerChunk;
    return Verdict::playable;
}

Header refused (Verdict verdict)
{
    Header header;
    header.verdict = verdict;
    return header;
}

// Good for a single run: the flags are not reset and run moves the header out. It keeps a
// reference to the reader, which must outlive it.
class Walk
{
public:
    Walk (const ReadAt& read, std::uint64_t fileSize) : read_ (read), fileSize_ (fileSize) {}

    Header run()
    {
        std::uint8_t head[kRiffHeaderBytes] {};
        const auto got = read_ (0, head, sizeof (head));
        // The id is tested before the full length, so a file that breaks off after "RIFF" counts
        // as truncated and not as some other format.
        const bool riff = got >= 4 && is (head, "RIFF");
        const bool rf64 = got >= 4 && is (head, "RF64");
        if (! riff && ! rf64)
            return refused (Verdict::notWave);
        if (got < sizeof (head))
            return refused (Verdict::truncated);
        if (! is (head + 8, "WAVE"))
            return refused (Verdict::notWave);

        std::uint64_t pos = kRiffHeaderBytes;
        std::uint64_t end = 0;
        if (riff)
        {
            // The RIFF size counts from byte 8, so a declared 36 puts the end at byte 44.
            end = kChunkHeaderBytes + static_cast<std::uint64_t> (le32 (head + 4));
        }
        else if (const auto verdict = readDs64 (pos, end); verdict != Verdict::playable)
        {
            return refused (verdict);
        }
        // Tolerates a declared size beyond the real file. It also keeps pos below fileSize_ inside
        // the loop, so the unsigned subtractions there cannot wrap.
        end = std::min (end, fileSize_);

        int chunks = 0;
        while (pos < end)
        {
            if (fileSize_ - pos < kChunkHeaderBytes)
            {
                // A partial header at the very end: a reader still takes its id.
                header_.otherChunkIds.push_back (pos);
                break;
            }
            // Bounds the work on a file made of a great many tiny chunks.
            if (++chunks > kMaxChunks)
                return refused (Verdict::tooManyChunks);
            std::uint8_t chunk[kChunkHeaderBytes] {};
            if (read_ (pos, chunk, sizeof (chunk)) != sizeof (chunk))
                return refused (Verdict::truncated);
            const auto length = le32 (chunk + 4);
            const auto body = pos + kChunkHeaderBytes;

            // takeData may replace this with the 64-bit size from RF64, hence the wider type.
            std::uint64_t bodyBytes = length;
            if (is (chunk, "data"))
            {
                if (const auto verdict = takeData (body, length, bodyBytes); verdict != Verdict::playable)
                    return refused (verdict);
            }
            else
            {
                // Holds for every chunk but the data chunk, whose missing tail merely lowers the
                // frame count.
                if (length > fileSize_ - body)
                    return refused (Verdict::chunkPastEnd);
                if (const auto verdict = takeChunk (chunk, pos, body, length); verdict != Verdict::playable)
                    return refused (verdict);
            }
            // Chunks are padded to an even length that their size leaves out: a body of 5 bytes is
            // followed by one pad byte.
            pos = body + bodyBytes + (bodyBytes & 1);
        }

        if (! haveFormat_)
            return refused (Verdict::noFormat);
        // Data shorter than one whole frame also ends up here, as the frame count is rounded down.
        if (! haveData_ || header_.frames == 0)
            return refused (Verdict::noData);
        header_.verdict = Verdict::playable;
        return std::move (header_);
    }

private:
    // RF64 keeps its sizes in a "ds64" chunk that must come first.
    Verdict readDs64 (std::uint64_t& pos, std::uint64_t& end)
    {
        std::uint8_t chunk[kChunkHeaderBytes + kDs64Bytes] {};
        if (read_ (pos, chunk, kChunkHeaderBytes) != kChunkHeaderBytes)
            return Verdict::truncated;
        if (! is (chunk, "ds64"))
            return Verdict::noData;
        const auto length = le32 (chunk + 4);
        if (length < kDs64Bytes)
            return Verdict::noData;
        if (length > fileSize_ - (pos + kChunkHeaderBytes))
            return Verdict::chunkPastEnd;
        if (read_ (pos + kChunkHeaderBytes, chunk + kChunkHeaderBytes, kDs64Bytes) != kDs64Bytes)
            return Verdict::truncated;
        // The RIFF size comes first and the data size 8 bytes later. The frame count and table
        // length must be present but are not used.
        const auto riffBytes = le64 (chunk + kChunkHeaderBytes);
        rf64DataBytes_ = le64 (chunk + kChunkHeaderBytes + 8);
        isRf64_ = true;
        constexpr std::uint64_t kRiffSizeAt = 8; // the RIFF size counts from here
        // Saturates instead of wrapping round to a small end; run then cuts it to the file size.
        end = riffBytes > UINT64_MAX - kRiffSizeAt ? UINT64_MAX : riffBytes + kRiffSizeAt;
        // Steps over the chunk, its table and the padding, so the main loop neither counts nor
        // lists it.
        pos += kChunkHeaderBytes + length + (length & 1);
        return Verdict::playable;
    }

    Verdict takeData (std::uint64_t body, std::uint32_t length, std::uint64_t& bodyBytes)
    {
        if (haveData_)
            return Verdict::duplicateChunk;
        // Without the format the frame size would be zero and the division below would fail.
        if (! haveFormat_)
            return Verdict::noFormat;
        haveData_ = true;
        // RF64's 64-bit size stands in for the chunk's own, as readers take it.
        bodyBytes = isRf64_ ? rf64DataBytes_ : length;
        // The bytes really present, where the inner min keeps the subtraction from wrapping. With
        // 1000 declared, 600 present and 4 per frame, the result is 150 frames.
        const std::uint64_t held = std::min (bodyBytes, fileSize_ - std::min (body, fileSize_));
        const auto bytesPerFrame = static_cast<std::uint64_t> (header_.channels) * static_cast<std::uint64_t> (header_.bitsPerSample / 8);
        header_.dataOffset = body;
        header_.frames = held / bytesPerFrame;
        // Capped so that adding the body position and the pad byte cannot wrap pos back to an
        // earlier place in the file.
        if (bodyBytes > UINT64_MAX / 2)
            bodyBytes = UINT64_MAX / 2; // the walk ends at the file's end anyway
        return Verdict::playable;
    }

    Verdict takeChunk (const std::uint8_t* chunk, std::uint64_t pos, std::uint64_t body, std::uint32_t length)
    {
        if (is (chunk, "fmt "))
        {
            if (haveFormat_)
                return Verdict::duplicateChunk;
            if (length < kFormatBytes)
                return Verdict::noFormat;
            // Zero-filled, because a plain format supplies just its first bytes; anything past 40
            // is not read.
            std::uint8_t format[kExtensibleBytes] {};
            const auto want = std::min<std::size_t> (length, sizeof (format));
            if (read_ (body, format, want) != want)
                return Verdict::truncated;
            haveFormat_ = true;
            return readFormat (format, length, header_);
        }

        Verdict verdict = Verdict::playable;
        if (is (chunk, "smpl"))
            verdict = checkMarkers (read_, body, length, kSampleChunkBytes, 28, kSampleLoopBytes);
        else if (is (chunk, "cue "))
            verdict = checkMarkers (read_, body, length, kCueChunkBytes, 0, kCuePointBytes);
        // Records where the chunk's id starts, not its body. Marker chunks are listed too, but
        // format and data chunks are not.
        header_.otherChunkIds.push_back (pos);
        return verdict;
    }

    const ReadAt& read_;
    const std::uint64_t fileSize_;
    Header header_;
    bool haveFormat_ = false;
    bool haveData_ = false;
    bool isRf64_ = false;
    std::uint64_t rf64DataBytes_ = 0;
};
} // namespace

Header check (const ReadAt& read, std::uint64_t fileSize)
{
    if (! read)
        return refused (Verdict::notWave);
    return Walk (read, fileSize).run();
}

// The reader captures the pointer and size, not the bytes, so the memory must stay valid as long
// as the reader is used.
ReadAt readFromMemory (const void* bytes, std::size_t size)
{
    const auto* data = static_cast<const std::uint8_t*> (bytes);
    return [data, size] (std::uint64_t offset, void* into, std::size_t wanted) -> std::size_t {
        // Also keeps size - offset from wrapping. A read across the end returns fewer bytes than
        // wanted, which the walk takes as truncation.
        if (data == nullptr || offset >= size)
            return 0;
        const auto n = std::min<std::uint64_t> (wanted, size - offset);
        std::memcpy (into, data + offset, static_cast<std::size_t> (n));
        return static_cast<std::size_t> (n);
    };
}

Header check (const void* bytes, std::size_t size)
{
    // A null pointer counts as an empty file whatever size is given, and is refused as notWave.
    return check (readFromMemory (bytes, size), bytes == nullptr ? 0 : size);
}

const char* describe (Verdict verdict) noexcept
{
    // There is no default case, so a compiler that warns about switches can point out a verdict
    // without a text.
    switch (verdict)
    {
        case Verdict::playable: return "";
        case Verdict::notWave: return "not a WAV file";
        case Verdict::truncated: return "the file is cut short";
        case Verdict::noFormat: return "no sample format before the sound";
        case Verdict::unsupportedFormat: return "an unsupported sample format";
        // The limits are spelled out in this text and the next, so they have to follow
        // kMaxChannels and the sample rate bounds when those change.
        case Verdict::badChannels: return "no channels, or more than 64";
        case Verdict::badSampleRate: return "a sample rate outside 1 kHz to 768 kHz";
        case Verdict::badBlockAlign: return "a frame size that does not match its channels";
        case Verdict::duplicateChunk: return "a second format or sound chunk";
        case Verdict::chunkPastEnd: return "a chunk runs past the end of the file";
        case Verdict::badMarkerChunk: return "loop, cue or marker counts that do not fit their chunk";
        case Verdict::tooManyChunks: return "too many chunks";
        case Verdict::noData: return "the file says it holds no sound";
    }
    return "";
}
} // namespace zib::velka::wave
